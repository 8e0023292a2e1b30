// The structured SVG writer (see svg_writer.h): the document and its layers. A scan of the
// drawing finds its extents and the styles that recur; the root, its title and style sheet and
// the background follow, then one layer after another with one element per object
// (svg_shapes.cpp, styled by svg_styles.cpp), and the hatch patterns last (svg_patterns.cpp).
//
// The root carries what every element shares: no fill unless given, even-odd filling, a stroke
// width of one pixel (the pens the painter widens to a pixel give none of their own), round ends,
// and text whose spaces are kept. Joins are the elements' own, by a rule of the style sheet for
// the elements with corners: a client may break the dashes of a path under a join it inherits.
#include <cmath>
#include <cstring>
#include <new>

#include "svg_document.h"
#include "vector_fit.h"
#include "vector_fit_beside.h"
#include "vector_lend.h"

namespace drw {

namespace svg {

namespace {

constexpr int32_t kMaxSide = 1 << 24;
constexpr size_t kLayerNameUnits = 64;

// Counts the styles of the object's elements.
int32_t countStyles(VectorHandle* vector, ObjectHandle* object, ExtentScan& scan) {
    const uint32_t kind = object->kind;
    const uint32_t size = vecDescriptionSize(kind);
    if (size == 0 || kind == VEC_RASTER || kind == VEC_POINT) return 1;
    std::memset(&scan.buffer, 0, sizeof scan.buffer);
    scan.buffer.header.size = size;
    scan.buffer.header.objectKind = kind;
    const int32_t status = vecLendObject(vector, object, kind, &scan.buffer.header);
    if (status == -1) return -1;
    if (status != 1) return 1;
    StyleKey keys[2];
    try {
        if (kind == VEC_TEXT && geo::textRunStyle(scan.buffer.text, scan.run)) {
            scan.texts.uses.use(scan.texts.key(scan.run));
            return 1; // no other style
        }
        const int count = objectStyles(kind, scan.buffer, 1, scan.shape, keys);
        for (int i = 0; i < count; ++i) {
            scan.styles.use(keys[i]);
            scan.dashes.use(keys[i]);
            if (keys[i].fill == geo::Fill::Hatch) scan.hatches = true;
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 1;
}

int32_t onScanObject(VectorHandle* vector, ObjectHandle* object, void* userData) {
    ExtentScan& scan = *static_cast<ExtentScan*>(userData);
    ++scan.objects;
    if (object->kind == VEC_RASTER) ++scan.rasters;
    if (countStyles(vector, object, scan) != 1) {
        scan.status = -1;
        return -1;
    }
    return 1;
}

int32_t onScanLayer(VectorHandle* vector, LayerHandle* layer, void* userData) {
    (void)vecEnumObjects(vector, layer, onScanObject, userData, 0);
    return static_cast<ExtentScan*>(userData)->status;
}

// The objects' bounds, for a view the kernel cannot find.
int32_t onBoundsObject(VectorHandle* vector, ObjectHandle* object, void* userData) {
    ExtentScan& scan = *static_cast<ExtentScan*>(userData);
    VecPoint a{};
    VecPoint b{};
    if (vecGetObjectBounds(vector, object, &a, &b, 1) != 1) return 1;
    scan.all.add(a.x, a.y);
    scan.all.add(b.x, b.y);
    if (finite(a.x, a.y, b.x, b.y)) {
        scan.finite.add(a.x, a.y);
        scan.finite.add(b.x, b.y);
    }
    return 1;
}

int32_t onBoundsLayer(VectorHandle* vector, LayerHandle* layer, void* userData) {
    (void)vecEnumObjects(vector, layer, onBoundsObject, userData, 0);
    return 1;
}

// The drawing's extents: the sum of every object's bounds when that is finite and more than a
// point, otherwise the sum of the finite bounds; fitted into the image as every output fits.
View fitView(const ExtentScan& scan, int32_t width, int32_t height) {
    const geo::Box& e = scan.all;
    const bool whole =
        e.any && finite(e.minX, e.minY, e.maxX, e.maxY) && !(e.maxX == e.minX && e.maxY == e.minY);
    const geo::Fit fit = geo::fitBox(whole ? e : scan.finite, width, height);
    View view;
    view.width = width;
    view.height = height;
    view.centreX = fit.centreX;
    view.centreY = fit.centreY;
    view.scale = fit.scale;
    return view;
}

int32_t onLayer(VectorHandle*, LayerHandle* layer, void* userData) {
    return static_cast<Writer*>(userData)->layer(layer);
}

int32_t onObject(VectorHandle*, ObjectHandle* object, void* userData) {
    return static_cast<Writer*>(userData)->object(object);
}

// The objects, and among them the texts and the shapes with styles, for the tables and the
// choice of a thread.
struct Tally {
    size_t objects = 0;
    size_t texts = 0;
    size_t shapes = 0;
};

int32_t onTallyObject(VectorHandle*, ObjectHandle* object, void* userData) {
    Tally& tally = *static_cast<Tally*>(userData);
    ++tally.objects;
    if (object->kind == VEC_TEXT)
        ++tally.texts;
    else if (object->kind != VEC_RASTER && object->kind != VEC_POINT)
        ++tally.shapes;
    return 1;
}

int32_t onTallyLayer(VectorHandle* vector, LayerHandle* layer, void* userData) {
    (void)vecEnumObjects(vector, layer, onTallyObject, userData, 0);
    return 1;
}

} // namespace

bool Writer::chosen(const std::string& name) const {
    if (options_.layers == nullptr) return true;
    for (const char* const* l = options_.layers; *l != nullptr; ++l)
        if (name == *l) return true;
    return false;
}

void Writer::document(ExtentScan& scan, const VecFit* ink) {
    // The painter's view: the drawing's ink fitted, so that no stroke, text or picture is cut
    // off at the edge; the extents' fit when the kernel cannot say.
    view_.width = options_.width;
    view_.height = options_.height;
    if (ink != nullptr) {
        view_.centreX = ink->centreX;
        view_.centreY = ink->centreY;
        view_.scale = ink->scale;
    } else {
        (void)vecEnumLayers(vector_, onBoundsLayer, &scan);
        view_ = fitView(scan, options_.width, options_.height);
    }
    // Computed numbers to a hundredth of a pixel of the document's size.
    out_.setStep(view_.pixel() / 100);
    out_.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" "
             "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" ");
    // Pictures link their data, and hatch patterns their tiles, the way every client reads,
    // Inkscape included.
    if (scan.rasters > 0 || scan.hatches) out_.raw("xmlns:xlink=\"http://www.w3.org/1999/xlink\" ");
    out_.raw("width=\"");
    out_.integer(options_.width);
    out_.raw("px\" height=\"");
    out_.integer(options_.height);
    out_.raw("px\" viewBox=\"");
    out_.exact(view_.boxX());
    out_.put(' ');
    out_.exact(view_.boxY());
    out_.put(' ');
    out_.exact(view_.boxWidth());
    out_.put(' ');
    out_.exact(view_.boxHeight());
    out_.raw("\" fill=\"none\" fill-rule=\"evenodd\" stroke-width=\"");
    out_.derived(view_.pixel());
    out_.raw("\" stroke-linecap=\"round\" xml:space=\"preserve\">\n");
    if (!options_.title.empty()) {
        // A title from outside (a file name) need not be UTF-8: its bad bytes become U+FFFD.
        out_.raw("<title>");
        out_.escaped(geo::validUtf8(options_.title));
        out_.raw("</title>\n");
    }
    styles_ = &scan.styles;
    dashes_ = &scan.dashes;
    texts_ = &scan.texts;
    const std::vector<StyleKey>& order = scan.styles.order();
    {
        // The painter's round join on every element with corners, none on the root.
        out_.raw("<style type=\"text/css\"><![CDATA[\n"
                 "path,polyline,polygon,rect{stroke-linejoin:round}\n");
        for (size_t i = 0; i < order.size(); ++i) {
            out_.raw(".s");
            out_.integer(static_cast<int64_t>(i));
            out_.put('{');
            properties(order[i], true);
            out_.raw("}\n");
        }
        for (size_t i = 0; i < scan.dashes.order.size(); ++i) {
            const uint64_t pen = scan.dashes.order[i];
            out_.raw(".d");
            out_.integer(static_cast<int64_t>(i));
            out_.put('{');
            dashProperties(resolved(static_cast<uint32_t>(pen >> 32), static_cast<int32_t>(pen)),
                           true);
            out_.raw("}\n");
        }
        const std::vector<TextKey>& texts = scan.texts.uses.order();
        for (size_t i = 0; i < texts.size(); ++i) {
            out_.raw(".t");
            out_.integer(static_cast<int64_t>(i));
            out_.put('{');
            scan.texts.write(out_, texts[i]); // no ">" in it (see quotedFamily)
            out_.raw("}\n");
        }
        out_.raw("]]></style>\n");
    }
    if (options_.background) {
        const uint32_t rgb = options_.backgroundColor;
        out_.raw("<rect id=\"background\" x=\"");
        out_.exact(view_.boxX());
        out_.raw("\" y=\"");
        out_.exact(view_.boxY());
        out_.raw("\" width=\"");
        out_.exact(view_.boxWidth());
        out_.raw("\" height=\"");
        out_.exact(view_.boxHeight());
        out_.raw("\" fill=\"");
        out_.color(geo::rgbOf(rgb));
        out_.raw("\"/>\n");
    }
}

int32_t Writer::layer(LayerHandle* layer) {
    try {
        LayerDescription description{};
        const int32_t status = vecGetLayer(vector_, layer, &description);
        if (status != 1) {
            return fail(status == -1 ? DRW_ERR_MEMORY : DRW_ERR_INTERNAL,
                        "cannot read layer " + std::to_string(layer->index + 1) +
                            " of the drawing (status " + std::to_string(status) + ")");
        }
        const std::string name = utf8FromUtf16(description.name, kLayerNameUnits);
        const std::string number = std::to_string(layer->index + 1);
        out_.raw("<g id=\"layer");
        out_.raw(number);
        out_.raw("\" inkscape:groupmode=\"layer\" inkscape:label=\"");
        if (name.empty()) {
            out_.raw("Layer ");
            out_.raw(number);
        } else {
            out_.escaped(name);
        }
        out_.put('"');
        if (!chosen(name)) out_.raw(" style=\"display:none\"");
        out_.raw(">\n");
        const int32_t walked = vecEnumObjects(vector_, layer, onObject, this, 0);
        if (status_ != DRW_OK) return -1;
        if (walked != 1) {
            return fail(walked == -1 ? DRW_ERR_MEMORY : DRW_ERR_INTERNAL,
                        "cannot walk the objects of layer " + number + " (status " +
                            std::to_string(walked) + ")");
        }
        out_.raw("</g>\n");
        if (out_.failed()) return fail(DRW_ERR_IO, "cannot write the SVG document");
        return 1;
    } catch (const std::bad_alloc&) {
        return fail(DRW_ERR_MEMORY, "out of memory while writing the SVG document");
    } catch (...) {
        return fail(DRW_ERR_INTERNAL, "unexpected failure while writing the SVG document");
    }
}

// The progress callback between objects, as the painter calls it: the objects done so far of
// the total, from 0 before the first to the total after the last. False once it asked to stop.
bool Writer::progress() {
    if (options_.progress == nullptr ||
        options_.progress(options_.progressData, done_, total_) == 0) {
        return true;
    }
    fail(DRW_ERR_CANCELLED, "the SVG export was cancelled");
    return false;
}

int32_t Writer::object(ObjectHandle* object) {
    try {
        if (!progress()) return -1;
        const uint32_t kind = object->kind;
        const uint32_t size = vecDescriptionSize(kind);
        ++done_;
        if (size != 0) {
            std::memset(&buffer_, 0, sizeof buffer_);
            buffer_.header.size = size;
            buffer_.header.objectKind = kind;
            // Lent, not copied: nothing calls the kernel while the element is written.
            const int32_t status = vecLendObject(vector_, object, kind, &buffer_.header);
            if (status == -1) return fail(DRW_ERR_MEMORY, "out of memory reading an object");
            if (status == 1) shape(kind, buffer_);
        }
        if (status_ != DRW_OK) return -1;
        if (out_.failed()) return fail(DRW_ERR_IO, "cannot write the SVG document");
        return 1;
    } catch (const std::bad_alloc&) {
        return fail(DRW_ERR_MEMORY, "out of memory while writing the SVG document");
    } catch (...) {
        return fail(DRW_ERR_INTERNAL, "unexpected failure while writing the SVG document");
    }
}

drw_status Writer::run(std::string& error) {
    if (options_.width <= 0 || options_.height <= 0 || options_.width > kMaxSide ||
        options_.height > kMaxSide) {
        error = "an SVG size of " + std::to_string(options_.width) + " x " +
                std::to_string(options_.height) + " pixels";
        return DRW_ERR_ARGUMENT;
    }
    ExtentScan scan;
    Tally tally;
    (void)vecEnumLayers(vector_, onTallyLayer, &tally);
    // Tables for as many styles as there are shapes and texts, as a drawing of random colours
    // has, so that filling them copies nothing; a drawing of few styles touches only the few
    // pages of the table that its styles fall on (see ZeroedSlots).
    scan.styles.expect(tally.shapes);
    scan.texts.uses.expect(tally.texts);
    VecFit ink{};
    int32_t inkStatus = 0;
    // The styles counted while the view is found: nothing needs the view before the document
    // starts.
    const int32_t scanned =
        vec::fitBeside(vector_, options_.width, options_.height,
                       vec::fitBesideWorthIt(options_.threads, tally.objects), ink, inkStatus,
                       [&] { return vecEnumLayers(vector_, onScanLayer, &scan); });
    if (scanned != 1) {
        error = "the vector kernel refuses the drawing (status " + std::to_string(scanned) + ")";
        return scanned == -1 ? DRW_ERR_MEMORY : DRW_ERR_ARGUMENT;
    }
    total_ = scan.objects;
    try {
        scan.styles.seal();
        document(scan, inkStatus == 1 ? &ink : nullptr);
        const int32_t walked = vecEnumLayers(vector_, onLayer, this);
        if (status_ == DRW_OK && walked != 1) {
            fail(walked == -1 ? DRW_ERR_MEMORY : DRW_ERR_INTERNAL,
                 "cannot walk the layers (status " + std::to_string(walked) + ")");
        }
        if (status_ == DRW_OK && progress()) {
            hatchPatterns();
            out_.raw("</svg>\n");
        }
    } catch (const std::bad_alloc&) {
        fail(DRW_ERR_MEMORY, "out of memory while writing the SVG document");
    }
    if (status_ == DRW_OK && !out_.flush()) fail(DRW_ERR_IO, "cannot write the SVG document");
    error = message_;
    return status_;
}

} // namespace svg

drw_status writeStructuredSvg(VectorHandle* drawing, const SvgOptions& options, drw_write_fn write,
                              void* user, std::string& error) {
    error.clear();
    if (drawing == nullptr || write == nullptr) {
        error = "no drawing or no output";
        return DRW_ERR_ARGUMENT;
    }
    try {
        svg::Writer writer(drawing, options, write, user);
        return writer.run(error);
    } catch (const std::bad_alloc&) {
        error = "out of memory for the SVG writer";
        return DRW_ERR_MEMORY;
    }
}

} // namespace drw
