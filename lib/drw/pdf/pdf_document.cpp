// The PDF writer (see pdf_writer.h): the document and its walk. The layers are looked up
// first (a layer asked for that is not there fails before anything is written), and the view
// is the painter's (vecFitView, the whole drawing's ink, for a choice of layers too). Then the
// page and the document information go out, the content stream is made object by object (each
// layer an optional content group) and deflated as it grows, and after it come the pictures
// (from a second walk, as each one's image needs only its own samples), the hatch patterns,
// the fonts, the layers' groups, the page's resources and the catalog, and the
// cross-reference table last.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "pdf_deflaters.h"
#include "pdf_numbers.h"
#include "pdf_page.h"
#include "pdf_writer.h"
#include "vector_fit.h"

namespace drw::pdf {

namespace {

constexpr int32_t kMaxSide = 1 << 24;
constexpr double kPointsPerInch = 72;
constexpr size_t kLayerNameUnits = 64;
// The content goes to deflate in pieces of about this size.
constexpr size_t kContentPiece = 64 * 1024;
// Pictures of up to this many bytes of image data are copied whole and deflated on the
// workers; at most kInFlight bytes and kMaxJobs of them wait to be written.
constexpr size_t kWholePicture = 1 << 20;
constexpr size_t kInFlight = 16 << 20;
constexpr size_t kMaxJobs = 256;
// Deflate's level for the content stream: operators and numbers in lines, which the fastest
// level packs almost as small as the default for a fraction of its time.
constexpr int kContentLevel = 1;

// A PDF text string: ASCII as a literal string, anything else as UTF-16BE with its byte order
// mark, in hexadecimal.
std::string textString(const std::string& utf8) {
    bool ascii = true;
    for (const char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20)
            ascii = false;
    if (ascii) {
        std::string out = "(";
        for (const char c : utf8) {
            if (c == '(' || c == ')' || c == '\\') out += '\\';
            out += c;
        }
        return out + ')';
    }
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "<FEFF";
    auto unit = [&](uint32_t u) {
        for (int shift = 12; shift >= 0; shift -= 4)
            out += kHex[(u >> shift) & 0xF];
    };
    // The text is valid UTF-8 (the caller's title goes through geo::validUtf8).
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        uint32_t code = c;
        int extra = 0;
        if (c >= 0xF0) {
            code = c & 0x07u;
            extra = 3;
        } else if (c >= 0xE0) {
            code = c & 0x0Fu;
            extra = 2;
        } else if (c >= 0xC0) {
            code = c & 0x1Fu;
            extra = 1;
        }
        ++i;
        for (int k = 0; k < extra && i < utf8.size(); ++k, ++i)
            code = code << 6 | (static_cast<unsigned char>(utf8[i]) & 0x3Fu);
        if (code >= 0x10000) {
            code -= 0x10000;
            unit(0xD800 + (code >> 10));
            unit(0xDC00 + (code & 0x3FF));
        } else {
            unit(code);
        }
    }
    return out + '>';
}

class Writer {
  public:
    Writer(VectorHandle* vector, const PdfOptions& options, drw_write_fn write, void* user)
        : vector_(vector), options_(options), file_(write, user) {}

    drw_status run(std::string& error);

    int32_t findLayer(LayerHandle* layer);
    int32_t countLayer(LayerHandle* layer);
    int32_t layer(LayerHandle* layer);
    int32_t object(ObjectHandle* object);
    int32_t pictureLayer(LayerHandle* layer);
    int32_t pictureObject(ObjectHandle* object);
    bool writeDeflated(size_t keep);

  private:
    bool chosen(const LayerHandle* layer) const {
        return chosen_.empty() || (static_cast<size_t>(layer->index) < chosen_.size() &&
                                   chosen_[static_cast<size_t>(layer->index)] != 0);
    }
    bool layers(std::string& error);
    // The layer's name in UTF-8; 1, or the failure's status.
    int32_t layerName(LayerHandle* layer, std::string& name);
    void begin();
    void end();
    bool flushContent();
    void draw(uint32_t kind, const VecAnyObject& d);
    int32_t fail(drw_status status, std::string message) {
        if (status_ == DRW_OK) {
            status_ = status;
            message_ = std::move(message);
        }
        return -1;
    }
    int32_t fileFailed();

    VectorHandle* vector_;
    const PdfOptions& options_;
    PdfFile file_;
    std::unique_ptr<Page> page_;
    std::unique_ptr<Deflaters> deflaters_;
    PageText text_;
    std::vector<uint8_t> chosen_; // by layer index; empty: every layer
    std::vector<std::string> names_;
    std::vector<std::string> found_;
    geo::Shape shape_;
    VecAnyObject buffer_{};
    uint64_t rasters_ = 0; // pictures met in the walk
    size_t next_ = 0;      // the next picture to write in the second walk
    size_t done_ = 0;
    size_t total_ = 0;
    int32_t catalog_ = 0;
    int32_t pages_ = 0;
    struct Group {
        int32_t object;
        std::string name; // UTF-8
    };
    std::vector<Group> groups_;
    int32_t info_ = 0;
    int32_t contents_ = 0;
    int32_t length_ = 0;
    int32_t resources_ = 0;
    drw_status status_ = DRW_OK;
    std::string message_;
};

int32_t onFindLayer(VectorHandle*, LayerHandle* layer, void* userData) {
    return static_cast<Writer*>(userData)->findLayer(layer);
}

int32_t onCountObject(VectorHandle*, ObjectHandle*, void* userData) {
    *static_cast<size_t*>(userData) += 1;
    return 1;
}

int32_t onCountLayer(VectorHandle*, LayerHandle* layer, void* userData) {
    return static_cast<Writer*>(userData)->countLayer(layer);
}

int32_t onLayer(VectorHandle*, LayerHandle* layer, void* userData) {
    return static_cast<Writer*>(userData)->layer(layer);
}

int32_t onObject(VectorHandle*, ObjectHandle* object, void* userData) {
    return static_cast<Writer*>(userData)->object(object);
}

int32_t onPictureLayer(VectorHandle*, LayerHandle* layer, void* userData) {
    return static_cast<Writer*>(userData)->pictureLayer(layer);
}

int32_t onPictureObject(VectorHandle*, ObjectHandle* object, void* userData) {
    return static_cast<Writer*>(userData)->pictureObject(object);
}

// An object copied out of the model, released when it goes.
struct Copy {
    uint32_t kind;
    VecObjectHeader* header;
    ~Copy() { vecFreeObject(kind, header); }
};

int32_t Writer::layerName(LayerHandle* layer, std::string& name) {
    LayerDescription description{};
    description.size = sizeof description;
    const int32_t status = vecGetLayer(vector_, layer, &description);
    if (status != 1)
        return fail(status == -1 ? DRW_ERR_MEMORY : DRW_ERR_INTERNAL,
                    "cannot read layer " + std::to_string(layer->index + 1) + " of the drawing");
    name = geo::utf8FromUtf16(description.name, kLayerNameUnits);
    vecFreeLayer(&description);
    return 1;
}

int32_t Writer::findLayer(LayerHandle* layer) {
    std::string name;
    if (const int32_t status = layerName(layer, name); status != 1) return status;
    const auto index = static_cast<size_t>(layer->index);
    if (chosen_.size() <= index) chosen_.resize(index + 1, 0);
    for (const std::string& wanted : names_)
        if (wanted == name) {
            chosen_[index] = 1;
            found_.push_back(name);
        }
    return 1;
}

// The layers asked for, each of which must be there.
bool Writer::layers(std::string& error) {
    if (options_.layers == nullptr) return true;
    for (const char* const* name = options_.layers; *name != nullptr; ++name)
        names_.emplace_back(*name);
    const int32_t walked = vecEnumLayers(vector_, onFindLayer, this);
    if (status_ != DRW_OK) return false;
    if (walked != 1) {
        fail(walked == -1 ? DRW_ERR_MEMORY : DRW_ERR_ARGUMENT,
             "the vector kernel refuses the drawing (status " + std::to_string(walked) + ")");
        return false;
    }
    for (const std::string& wanted : names_) {
        bool there = false;
        for (const std::string& name : found_)
            there = there || name == wanted;
        if (!there) {
            fail(DRW_ERR_ARGUMENT, "no layer named \"" + wanted + "\"");
            return false;
        }
    }
    // A list that names no layer at all still draws none: mark the choice as made.
    chosen_.push_back(0);
    (void)error;
    return true;
}

int32_t Writer::countLayer(LayerHandle* layer) {
    if (!chosen(layer)) return 1;
    return vecEnumObjects(vector_, layer, onCountObject, &total_, 0);
}

int32_t Writer::fileFailed() {
    if (file_.refused()) return fail(DRW_ERR_IO, "the output refused the bytes");
    if (file_.tooLarge())
        return fail(DRW_ERR_CONTENT, "the PDF would be larger than its cross-reference can hold");
    return fail(DRW_ERR_MEMORY, "out of memory for deflate");
}

// The document's objects that come before the page's content, and the content's start.
void Writer::begin() {
    const View& view = page_->view();
    catalog_ = file_.reserve();
    pages_ = file_.reserve();
    const int32_t pages = pages_;
    const int32_t page = file_.reserve();
    contents_ = file_.reserve();
    length_ = file_.reserve();
    resources_ = file_.reserve();
    info_ = file_.reserve();
    std::string box;
    appendPrecise(box, view.width * view.points);
    box += ' ';
    appendPrecise(box, view.height * view.points);
    const std::string ref = " 0 R";
    file_.header();
    file_.object(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + ref + "] /Count 1 >>");
    file_.object(page, "<< /Type /Page /Parent " + std::to_string(pages) + ref +
                           " /MediaBox [0 0 " + box + "] /Resources " + std::to_string(resources_) +
                           ref + " /Contents " + std::to_string(contents_) + ref + " >>");
    std::string about = "<<";
    if (!options_.title.empty()) about += " /Title " + textString(geo::validUtf8(options_.title));
    if (!options_.producer.empty())
        about += " /Producer " + textString(geo::validUtf8(options_.producer));
    file_.object(info_, about + " >>");
    file_.beginStream(contents_, length_, "", kContentLevel);

    std::string& content = page_->content();
    if (options_.background) {
        page_->fillColor(geo::rgbOf(options_.backgroundColor & 0xFFFFFFu));
        content += "0 0 " + box + " re f\n";
    }
}

bool Writer::flushContent() {
    std::string& content = page_->content();
    if (!file_.streamData(content.data(), content.size())) return false;
    content.clear();
    return true;
}

void Writer::draw(uint32_t kind, const VecAnyObject& d) {
    switch (kind) {
    case VEC_TEXT: {
        geo::TextRun run;
        if (!geo::textRun(d.text, run)) return;
        if (!text_.show(run, page_->view().scale, page_->visible(), page_->content()))
            fail(DRW_ERR_MEMORY, "out of memory for a text");
        page_->restored(); // the text's own q ... Q
        return;
    }
    case VEC_RASTER: {
        PictureUse use;
        if (page_->picture(d.raster, use)) {
            use.ordinal = rasters_;
            page_->pictures.push_back(use);
        }
        return;
    }
    default:
        if (geo::buildShape(kind, d, page_->view().scale, shape_)) page_->shape(shape_);
        return;
    }
}

// Each layer drawn is an optional content group of its name ("Layer N" when it has none), so
// that a reader can show and hide it: its objects marked as the group's, inside the drawing's
// transformation of their own.
int32_t Writer::layer(LayerHandle* layer) {
    if (!chosen(layer)) return 1;
    std::string name;
    if (const int32_t status = layerName(layer, name); status != 1) return status;
    if (name.empty()) name = "Layer " + std::to_string(layer->index + 1);
    const int32_t group = file_.reserve();
    groups_.push_back({group, std::move(name)});
    page_->content() += "/OC /L" + std::to_string(group) + " BDC\n";
    page_->open();
    const int32_t walked = vecEnumObjects(vector_, layer, onObject, this, 0);
    page_->close();
    page_->content() += "EMC\n";
    if (status_ != DRW_OK) return -1;
    if (walked != 1)
        return fail(walked == -1 ? DRW_ERR_MEMORY : DRW_ERR_INTERNAL,
                    "cannot walk the objects of layer " + std::to_string(layer->index + 1) +
                        " (status " + std::to_string(walked) + ")");
    return 1;
}

int32_t Writer::object(ObjectHandle* object) {
    try {
        const uint32_t kind = object->kind;
        const uint32_t size = vecDescriptionSize(kind);
        if (size != 0) {
            std::memset(&buffer_, 0, sizeof buffer_);
            buffer_.header.size = size;
            buffer_.header.objectKind = kind;
            const int32_t status = vecGetObject(vector_, object, kind, &buffer_.header);
            if (status == -1) return fail(DRW_ERR_MEMORY, "out of memory copying an object");
            if (status == 1) {
                Copy copy{kind, &buffer_.header};
                draw(kind, buffer_);
            }
        }
        if (kind == VEC_RASTER) ++rasters_;
        if (status_ != DRW_OK) return -1;
        if (page_->content().size() >= kContentPiece && !flushContent()) return fileFailed();
        // As the painter reports: every object, drawn or skipped, done.
        ++done_;
        if (options_.progress != nullptr &&
            options_.progress(options_.progressData, done_, total_) != 0)
            return fail(DRW_ERR_CANCELLED, "the PDF export was cancelled");
        return 1;
    } catch (const std::bad_alloc&) {
        return fail(DRW_ERR_MEMORY, "out of memory while writing the PDF page");
    }
}

int32_t Writer::pictureLayer(LayerHandle* layer) {
    if (!chosen(layer)) return 1;
    const int32_t walked = vecEnumObjects(vector_, layer, onPictureObject, this, 0);
    if (status_ != DRW_OK) return -1;
    return walked == 1 ? 1 : fail(DRW_ERR_INTERNAL, "cannot walk the pictures again");
}

int32_t Writer::pictureObject(ObjectHandle* object) {
    if (object->kind != VEC_RASTER) return 1;
    const uint64_t ordinal = rasters_++;
    const std::vector<PictureUse>& pictures = page_->pictures;
    if (next_ >= pictures.size() || pictures[next_].ordinal != ordinal) return 1;
    const PictureUse& use = pictures[next_++];
    std::memset(&buffer_, 0, sizeof buffer_);
    buffer_.header.size = vecDescriptionSize(VEC_RASTER);
    buffer_.header.objectKind = VEC_RASTER;
    const int32_t status = vecGetObject(vector_, object, VEC_RASTER, &buffer_.header);
    if (status != 1)
        return fail(status == -1 ? DRW_ERR_MEMORY : DRW_ERR_INTERNAL,
                    "cannot read a picture again");
    Copy copy{VEC_RASTER, &buffer_.header};
    BitmapHandle bitmap; // a copy: the description packs it unaligned
    std::memcpy(&bitmap, &buffer_.raster.bitmap, sizeof bitmap);
    const size_t bytes = static_cast<size_t>(pictureWidth(use)) * pictureHeight(use) * 3;
    if (bytes > kWholePicture) {
        // Too large to copy whole: the pictures before it first, then its rows streamed.
        if (!writeDeflated(0)) return -1;
        if (!writePicture(file_, use, bitmap))
            return file_.failed() ? fileFailed()
                                  : fail(DRW_ERR_MEMORY, "out of memory for a picture");
        return 1;
    }
    try {
        auto job = std::make_unique<DeflateJob>();
        job->picture = next_ - 1;
        job->data.reserve(bytes);
        (void)pictureRows(use, bitmap, [&](const uint8_t* data, size_t size) {
            job->data.insert(job->data.end(), data, data + size);
            return true;
        });
        deflaters_->give(std::move(job));
    } catch (const std::bad_alloc&) {
        return fail(DRW_ERR_MEMORY, "out of memory for a picture");
    }
    return writeDeflated(kInFlight) ? 1 : -1;
}

// Writes the deflated pictures, oldest first, until no more than `keep` bytes of image data
// are in flight.
bool Writer::writeDeflated(size_t keep) {
    while (deflaters_->pending() > 0 &&
           (deflaters_->bytes() > keep || deflaters_->pending() > kMaxJobs || keep == 0)) {
        const std::unique_ptr<DeflateJob> job = deflaters_->take();
        const PictureUse& use = page_->pictures[job->picture];
        if (!job->ok) {
            fail(DRW_ERR_MEMORY, "out of memory for deflate");
            return false;
        }
        const std::string_view data(reinterpret_cast<const char*>(job->data.data()),
                                    job->data.size());
        if (!file_.deflatedStream(use.object, use.length, pictureEntries(use), data)) {
            fileFailed();
            return false;
        }
    }
    return true;
}

// The content's end, then what it refers to, the resources and the cross-reference table.
void Writer::end() {
    if (!flushContent() || !file_.endStream()) {
        fileFailed();
        return;
    }
    if (!page_->pictures.empty()) {
        rasters_ = 0;
        // Workers for the small pictures' deflate, as many as the threads asked for beside
        // this one, and no more than there are pictures to share.
        const size_t workers =
            std::min<size_t>(page_->pictures.size() / 4, std::max(options_.threads, 1) - 1);
        deflaters_ = std::make_unique<Deflaters>(static_cast<int>(std::min<size_t>(workers, 16)));
        const int32_t walked = vecEnumLayers(vector_, onPictureLayer, this);
        if (status_ == DRW_OK) writeDeflated(0);
        deflaters_.reset();
        if (status_ != DRW_OK) return;
        if (walked != 1 || next_ != page_->pictures.size()) {
            fail(DRW_ERR_INTERNAL, "the pictures changed while the PDF was written");
            return;
        }
    }
    for (const Page::Hatch& hatch : page_->hatches)
        if (!writeHatchPattern(file_, hatch.object, hatch.hatch, page_->view())) {
            fileFailed();
            return;
        }
    std::string fonts;
    if (!text_.writeFonts(file_, fonts)) {
        if (file_.failed())
            fileFailed();
        else
            fail(DRW_ERR_MEMORY, "out of memory for the fonts");
        return;
    }
    std::string resources = "<<";
    if (!page_->hatches.empty()) {
        resources += " /ColorSpace << /Hatch [/Pattern /DeviceRGB] >> /Pattern <<";
        for (const Page::Hatch& hatch : page_->hatches)
            resources +=
                " /H" + std::to_string(hatch.object) + ' ' + std::to_string(hatch.object) + " 0 R";
        resources += " >>";
    }
    if (!page_->pictures.empty()) {
        resources += " /XObject <<";
        for (const PictureUse& use : page_->pictures)
            resources +=
                " /I" + std::to_string(use.object) + ' ' + std::to_string(use.object) + " 0 R";
        resources += " >>";
    }
    if (!fonts.empty()) resources += " /Font << " + fonts + " >>";
    std::string groups; // the layers' optional content groups
    if (!groups_.empty()) {
        resources += " /Properties <<";
        for (const Group& group : groups_) {
            const std::string number = std::to_string(group.object);
            resources += " /L" + number + ' ' + number + " 0 R";
            groups += ' ' + number + " 0 R";
            if (!file_.object(group.object,
                              "<< /Type /OCG /Name " + textString(group.name) + " >>")) {
                fileFailed();
                return;
            }
        }
        resources += " >>";
    }
    std::string catalog = "<< /Type /Catalog /Pages " + std::to_string(pages_) + " 0 R";
    if (!groups.empty())
        catalog += " /OCProperties << /OCGs [" + groups + " ] /D << /Order [" + groups + " ] >> >>";
    if (!file_.object(catalog_, catalog + " >>")) {
        fileFailed();
        return;
    }
    resources += " >>";
    if (!file_.object(resources_, resources) || !file_.finish(catalog_, info_)) fileFailed();
}

drw_status Writer::run(std::string& error) {
    if (options_.width <= 0 || options_.height <= 0 || options_.width > kMaxSide ||
        options_.height > kMaxSide) {
        error = "a PDF page of " + std::to_string(options_.width) + " x " +
                std::to_string(options_.height) + " pixels";
        return DRW_ERR_ARGUMENT;
    }
    if (!(options_.pointsPerPixel > 0) || !std::isfinite(options_.pointsPerPixel)) {
        error = "a PDF page of no size";
        return DRW_ERR_ARGUMENT;
    }
    if (!layers(error)) {
        error = message_;
        return status_;
    }
    View view;
    view.width = options_.width;
    view.height = options_.height;
    view.points = options_.pointsPerPixel;
    VecFit fit{};
    const int32_t fitted = vecFitView(vector_, options_.width, options_.height, &fit);
    if (fitted != 1) {
        error = "the vector kernel refuses the drawing (status " + std::to_string(fitted) + ")";
        return fitted == -1 ? DRW_ERR_MEMORY : DRW_ERR_ARGUMENT;
    }
    view.centreX = fit.centreX;
    view.centreY = fit.centreY;
    view.scale = fit.scale > 0 && std::isfinite(fit.scale) ? fit.scale : 1;
    // At a scale on paper a drawing unit is 1 / unitsPerInch inch, and a pixel of the view
    // 1 / scale units: the view's own scale, which covers the ink, not the objects' extents.
    if (options_.unitsPerInch > 0 && std::isfinite(options_.unitsPerInch)) {
        const double points = kPointsPerInch / (options_.unitsPerInch * view.scale);
        if (points > 0 && std::isfinite(points)) view.points = points;
    }
    page_ = std::make_unique<Page>(view);
    page_->sink = &file_;
    if (options_.progress != nullptr) {
        (void)vecEnumLayers(vector_, onCountLayer, this);
        if (options_.progress(options_.progressData, 0, total_) != 0) {
            error = "the PDF export was cancelled";
            return DRW_ERR_CANCELLED;
        }
    }
    begin();
    if (file_.failed()) fileFailed();
    if (status_ == DRW_OK) {
        const int32_t walked = vecEnumLayers(vector_, onLayer, this);
        if (status_ == DRW_OK && walked != 1)
            fail(walked == -1 ? DRW_ERR_MEMORY : DRW_ERR_INTERNAL,
                 "cannot walk the layers (status " + std::to_string(walked) + ")");
    }
    if (status_ == DRW_OK) end();
    error = message_;
    return status_;
}

} // namespace

} // namespace drw::pdf

namespace drw {

drw_status writePdf(VectorHandle* drawing, const PdfOptions& options, drw_write_fn write,
                    void* user, std::string& error) {
    error.clear();
    if (drawing == nullptr || write == nullptr) {
        error = "no drawing or no output";
        return DRW_ERR_ARGUMENT;
    }
    try {
        pdf::Writer writer(drawing, options, write, user);
        return writer.run(error);
    } catch (const std::bad_alloc&) {
        error = "out of memory for the PDF writer";
        return DRW_ERR_MEMORY;
    } catch (...) {
        error = "unexpected failure while writing the PDF";
        return DRW_ERR_INTERNAL;
    }
}

} // namespace drw
