// The DXF writer (see dxf_writer.h): the two passes, the header, the tables, the blocks and the
// objects section. The first pass counts: it finds the extents, the layers' names, the text
// faces, the losses and the number of entities, without writing; the second writes the file.
#include "dxf_writer.h"

#include <cmath>
#include <cstring>
#include <new>
#include <numbers>
#include <tuple>
#include <utility>

#include "dxf_parts.h"
#include "geometry.h"
#include "vector_fit.h"
#include "vector_fit_beside.h"
#include "vector_lend.h"

namespace drw {

namespace dxf {

namespace {

// The largest width or height in pixels that run() accepts, 16,777,216. A larger side, zero or a
// negative one ends in DRW_ERR_ARGUMENT before the drawing is walked.
constexpr int32_t kMaxSide = 1 << 24;
// The limit given to utf8FromUtf16 both in layer() and in layerName(), so that the name matched
// with the options and the name written start from the same string.
constexpr size_t kLayerNameUnits = 64;

// The kernel's callback for a layer: run() passes the Writer itself as the user data, in both
// passes.
int32_t onLayer(VectorHandle*, LayerHandle* layer, void* userData) {
    return static_cast<Writer*>(userData)->layer(layer);
}

// The same for an object: Writer::layer passes the Writer on when it walks the layer's objects.
int32_t onObject(VectorHandle*, ObjectHandle* object, void* userData) {
    return static_cast<Writer*>(userData)->object(object);
}

// Characters a DXF symbol table name cannot hold.
bool forbidden(char c) {
    // The cast matters where char is signed: the bytes of a UTF-8 letter beyond ASCII would be
    // negative there, count as below 0x20 and be replaced. strchr also matches a zero byte, but
    // the first test has caught that one already.
    return static_cast<unsigned char>(c) < 0x20 || std::strchr("<>/\\\":;?*|=`", c) != nullptr;
}

// Folds ASCII letters only and leaves the bytes of other UTF-8 characters as they are, whatever
// the locale: "WALLS" and "walls" give one key, "É" and "é" two.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The painter's view of the drawing (its ink fitted, vecFitView: `ink` when `found`), so that
// pens, dashes and hatches sized in pixels come out as render draws them at this size; the
// extents fitted by the shared geometry when the kernel cannot say.
View fitView(bool found, const VecFit& ink, const Extents& e, bool any, int32_t width,
             int32_t height) {
    geo::Fit fit;
    if (found) {
        fit.centreX = ink.centreX;
        fit.centreY = ink.centreY;
        fit.scale = ink.scale;
    } else {
        geo::Box box;
        box.minX = e.minX;
        box.minY = e.minY;
        box.maxX = e.maxX;
        box.maxY = e.maxY;
        box.any = any;
        fit = geo::fitBox(box, width, height);
    }
    View view;
    view.scale = fit.scale;
    // From the centre half the image's width to the left, in drawing units: 800 pixels at a scale
    // of 2 are 400 units, so a centre at x = 500 puts the left edge at 300. The 2.0 keeps the half
    // pixel of an odd width.
    view.left = fit.centreX - width / 2.0 / view.scale;
    // Added, not subtracted, since y grows upwards in the drawing while the image's rows run down.
    view.top = fit.centreY + height / 2.0 / view.scale;
    return view;
}

} // namespace

// Keeps the first failure and ignores later ones: an error deep in a walk also makes the walks
// around it fail, and their vaguer messages must not replace the cause. The -1 is for the
// callbacks to return directly.
int32_t Writer::fail(drw_status status, std::string message) {
    if (status_ == DRW_OK) {
        status_ = status;
        message_ = std::move(message);
    }
    return -1;
}

bool Writer::chosen(const std::string& name) const {
    // No list at all chooses every layer; a list whose first entry is null chooses none. Names are
    // compared exactly, case included.
    if (options_.layers == nullptr) return true;
    for (const char* const* l = options_.layers; *l != nullptr; ++l)
        if (name == *l) return true;
    return false;
}

// The layer's name as DXF can hold it: "Layer N" for none, forbidden characters as "_", and a
// name already taken (DXF compares names without case; "0" is DXF's own) with " (2)", " (3)" ...
std::string Writer::layerName(const LayerDescription& description, uint32_t index) {
    const std::string given = geo::utf8FromUtf16(description.name, kLayerNameUnits);
    // The index counts from 0, so an unnamed first layer becomes "Layer 1".
    std::string name = given.empty() ? "Layer " + std::to_string(index + 1) : given;
    for (char& c : name)
        if (forbidden(c)) c = '_';
    // The keys are folded to lower case, so a name that differs from an earlier one only in case
    // is taken too. "0" is refused because tables() writes that layer itself.
    auto taken = [&](const std::string& candidate) {
        const std::string key = lower(candidate);
        return key == "0" || layerKeys_.count(key) != 0;
    };
    if (taken(name)) {
        std::string candidate;
        // After "Walls", a layer "walls" becomes "walls (2)"; a third, "WALLS", finds "walls (2)"
        // among the keys as well and becomes "WALLS (3)".
        for (int n = 2;; ++n) {
            candidate = name + " (" + std::to_string(n) + ")";
            if (!taken(candidate)) break;
        }
        name = candidate;
    }
    layerKeys_.insert(lower(name));
    // An unnamed layer is not reported, as there was no name to lose.
    if (!given.empty() && name != given)
        losses_.renamedLayers.push_back("\"" + given + "\" as \"" + name + "\"");
    return name;
}

// Runs once for a layer in each pass. The first pass adds its entry to layers_, the second only
// finds that entry again by its index; both then walk the layer's objects.
int32_t Writer::layer(LayerHandle* layer) {
    try {
        if (out_.counting()) {
            LayerDescription description{};
            const int32_t status = vecGetLayer(vector_, layer, &description);
            if (status != 1) {
                return fail(status == -1 ? DRW_ERR_MEMORY : DRW_ERR_INTERNAL,
                            "cannot read layer " + std::to_string(layer->index + 1) +
                                " of the drawing (status " + std::to_string(status) + ")");
            }
            // The options' list is matched with the name as the drawing has it, before layerName()
            // replaces characters or adds a number; the caller need not know the name DXF gets.
            const std::string given = geo::utf8FromUtf16(description.name, kLayerNameUnits);
            Layer entry;
            entry.name = layerName(description, layer->index);
            entry.on = chosen(given);
            // Freed only now, since layerName() reads the description's name too.
            vecFreeLayer(&description);
            layers_.push_back(std::move(entry));
        }
        // Entries are added in the order of the walk and looked up by the layer's index, so the
        // two must agree. An index without an entry ends the export here instead of reading past
        // the end of layers_.
        layerIndex_ = layer->index;
        if (layerIndex_ >= layers_.size()) return fail(DRW_ERR_INTERNAL, "the layers changed");
        const int32_t walked = vecEnumObjects(vector_, layer, onObject, this, 0);
        // An object that failed has recorded its own error, so the walk's status is looked at only
        // when there is none.
        if (status_ != DRW_OK) return -1;
        if (walked != 1) {
            return fail(walked == -1 ? DRW_ERR_MEMORY : DRW_ERR_INTERNAL,
                        "cannot walk the objects of layer " + std::to_string(layer->index + 1) +
                            " (status " + std::to_string(walked) + ")");
        }
        // The methods of out_ that write values return nothing; a refused write shows only in
        // failed(), which is therefore asked after the walk.
        if (out_.failed()) return fail(DRW_ERR_IO, "cannot write the DXF file");
        return 1;
    } catch (const std::bad_alloc&) {
        // Turned into a status here, so that the exception does not travel through the kernel's
        // walk, which made this call.
        return fail(DRW_ERR_MEMORY, "out of memory while writing the DXF file");
    }
}

// The progress callback between objects, as the painter calls it: the objects done so far of
// the total, from 0 before the first to the total after the last. False once it asked to stop.
bool Writer::progress() {
    // A missing callback never stops the export; a present one stops it by returning anything but
    // 0.
    if (options_.progress == nullptr ||
        options_.progress(options_.progressData, done_, total_) == 0)
        return true;
    fail(DRW_ERR_CANCELLED, "the DXF export was cancelled");
    return false;
}

// The first pass counts the object and widens the extents, the second reports progress. Both then
// hand the object to shape(), because the faces, losses and handles found while counting must be
// those the second pass meets.
int32_t Writer::object(ObjectHandle* object) {
    try {
        if (out_.counting()) {
            // Counted whether or not the object can be described or drawn; done_ counts the same
            // way, so that the two meet at the end.
            ++total_;
            VecPoint a{};
            VecPoint b{};
            // pointA is (maxX, minY), pointB (minX, maxY); only finite bounds count.
            if (vecGetObjectBounds(vector_, object, &a, &b, 1) == 1 && std::isfinite(a.x) &&
                std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y)) {
                // Sorted by fmin and fmax, so the result does not depend on which corner the
                // kernel gives in which point.
                const Extents e{std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmax(a.x, b.x),
                                std::fmax(a.y, b.y)};
                // The first bounds replace the zeros extents_ starts with. Merged with them, a
                // drawing far from the origin would get extents that reach back to (0, 0).
                if (!anyExtents_) {
                    extents_ = e;
                    anyExtents_ = true;
                } else {
                    extents_.minX = std::fmin(extents_.minX, e.minX);
                    extents_.minY = std::fmin(extents_.minY, e.minY);
                    extents_.maxX = std::fmax(extents_.maxX, e.maxX);
                    extents_.maxY = std::fmax(extents_.maxY, e.maxY);
                }
            }
        } else {
            // Asked before the object is counted as done: for three objects the calls here report
            // 0, 1 and 2, and the last call in run() reports 3.
            if (!progress()) return -1;
            ++done_;
        }
        const uint32_t kind = object->kind;
        const uint32_t size = vecDescriptionSize(kind);
        // A kind without a description size is passed over, but it has been counted above.
        if (size != 0) {
            // One buffer serves all objects, so what the object before left in it is cleared
            // before the size and kind are set.
            std::memset(&buffer_, 0, sizeof buffer_);
            buffer_.header.size = size;
            buffer_.header.objectKind = kind;
            // Lent, not copied: nothing below calls into the vector kernel before the object
            // is written, and its points, text and pixels are read where they are.
            const int32_t status = vecLendObject(vector_, object, kind, &buffer_.header);
            // Only -1 ends the export; with any other status but 1 the object is left out and the
            // walk goes on.
            if (status == -1) return fail(DRW_ERR_MEMORY, "out of memory reading an object");
            if (status == 1) shape(kind, buffer_);
        }
        if (status_ != DRW_OK) return -1;
        if (out_.failed()) return fail(DRW_ERR_IO, "cannot write the DXF file");
        return 1;
    } catch (const std::bad_alloc&) {
        return fail(DRW_ERR_MEMORY, "out of memory while writing the DXF file");
    }
}

// Needs the results of the first pass: the extents and the handle seed stand at the head of the
// file, before the objects they come from.
void Writer::header() {
    out_.text(0, "SECTION");
    out_.text(2, "HEADER");
    out_.text(9, "$ACADVER");
    // From this version on the strings of a DXF file are UTF-8, which is how names and texts are
    // written here.
    out_.text(1, "AC1021");
    out_.text(9, "$DWGCODEPAGE");
    out_.text(3, "ANSI_1252");
    out_.text(9, "$INSBASE");
    out_.point(10, 0, 0);
    out_.real(30, 0);
    const Extents& e = extents_;
    const double k = kMillimetres;
    // Drawing units become millimetres: a maxX of 1000 is written as 100. A drawing without finite
    // bounds keeps the zeros.
    out_.text(9, "$EXTMIN");
    out_.point(10, e.minX * k, e.minY * k);
    out_.real(30, 0);
    out_.text(9, "$EXTMAX");
    out_.point(10, e.maxX * k, e.maxY * k);
    out_.real(30, 0);
    out_.text(9, "$LIMMIN");
    out_.point(10, e.minX * k, e.minY * k);
    out_.text(9, "$LIMMAX");
    out_.point(10, e.maxX * k, e.maxY * k);
    out_.text(9, "$LTSCALE");
    // Left at 1, so that the pattern lengths written by lineTypes() are not scaled for the whole
    // file.
    out_.real(40, 1);
    out_.text(9, "$INSUNITS");
    out_.integer(70, 4); // millimetres
    out_.text(9, "$MEASUREMENT");
    out_.integer(70, 1); // metric
    out_.text(9, "$HANDSEED");
    // Must be above every handle in the file, as programs that edit it number new objects from
    // here.
    out_.handle(5, handleSeed_);
    out_.text(0, "ENDSEC");
    out_.text(0, "SECTION");
    out_.text(2, "CLASSES");
    out_.text(0, "ENDSEC");
}

// Opens a table with its handle, no owner (0) and the number of its records. The caller writes the
// records and then ENDTAB.
void Writer::table(const char* name, uint64_t handle, size_t count) {
    out_.text(0, "TABLE");
    out_.text(2, name);
    out_.handle(5, handle);
    out_.handle(330, 0);
    out_.text(100, "AcDbSymbolTable");
    out_.integer(70, static_cast<int64_t>(count));
}

namespace {

// The groups a table record starts with; the caller adds those of its own kind right after. The
// owner is the handle of the table that holds the record.
void record(DxfOut& out, const char* type, uint64_t handle, uint64_t owner, const char* subclass,
            const std::string& name) {
    out.text(0, type);
    out.handle(5, handle);
    out.handle(330, owner);
    out.text(100, "AcDbSymbolTableRecord");
    out.text(100, subclass);
    out.text(2, name);
    out.integer(70, 0);
}

} // namespace

// The line types: DXF's own three, then the dashed pens' (see kLineTypes).
void Writer::lineTypes() {
    const double k = kMillimetres;
    table("LTYPE", kLtypeTable, 3 + std::size(kLineTypes));
    for (const auto& [handle, name] : {std::pair<uint64_t, const char*>{kLtypeByBlock, "ByBlock"},
                                       {kLtypeByLayer, "ByLayer"},
                                       {kLtypeContinuous, "Continuous"}}) {
        record(out_, "LTYPE", handle, kLtypeTable, "AcDbLinetypeTableRecord", name);
        // Compared as a std::string, since comparing two character pointers would compare
        // addresses.
        out_.text(3, name == std::string("Continuous") ? "Solid line" : "");
        out_.integer(72, 65);
        out_.integer(73, 0);
        out_.real(40, 0);
    }
    // The dash patterns of the thinnest pens, in pixels of the render (a wider pen scales its
    // line type): dashes positive, gaps negative.
    uint64_t handle = kLtypeDash;
    for (const LineType& type : kLineTypes) {
        double dashes[geo::kMaxDashes];
        const int count = geo::dashPattern(type.style, 1, dashes);
        // The handles count up from kLtypeDash, so the order of kLineTypes must stay that of the
        // dash handles in FixedHandle.
        record(out_, "LTYPE", handle++, kLtypeTable, "AcDbLinetypeTableRecord", type.name);
        out_.text(3, type.description);
        out_.integer(72, 65);
        out_.integer(73, count);
        double total = 0;
        for (int i = 0; i < count; ++i)
            total += dashes[i];
        // The length of one repeat, gaps counted as positive. A dash of 3 pixels and a gap of 1 at
        // a scale of 2 make 4 × 0.5 × 0.1 = 0.2 mm.
        out_.real(40, total * view_.pixel() * k);
        for (int i = 0; i < count; ++i) {
            // Even places are dashes, odd ones gaps: the same pattern gives 0.15 and -0.05.
            out_.real(49, (i % 2 == 0 ? dashes[i] : -dashes[i]) * view_.pixel() * k);
            out_.integer(74, 0);
        }
    }
    out_.text(0, "ENDTAB");
}

// Writes what the first pass collected: layers_ and faces_ must be complete and have their
// handles, and view_ must be set, before this runs.
void Writer::tables() {
    out_.text(0, "SECTION");
    out_.text(2, "TABLES");

    // The active viewport shows the painter's view: its centre and its height at this size.
    table("VPORT", kVportTable, 1);
    record(out_, "VPORT", kActiveVport, kVportTable, "AcDbViewportTableRecord", "*Active");
    const double k = kMillimetres;
    const double viewWidth = options_.width / view_.scale;
    const double viewHeight = options_.height / view_.scale;
    out_.point(10, 0, 0);
    out_.point(11, 1, 1);
    // Half the view to the right of its left edge and half below its top, which leads back to the
    // centre fitView() started from.
    out_.point(12, (view_.left + viewWidth / 2) * k, (view_.top - viewHeight / 2) * k);
    // The cast keeps the division from being a whole-number one: 1920 x 1080 would give 1 instead
    // of 1.78.
    const double aspect = static_cast<double>(options_.width) / options_.height;
    out_.real(40, viewHeight * k);
    out_.real(41, aspect);
    out_.text(0, "ENDTAB");

    lineTypes();

    // One more than the drawing's layers, for DXF's own layer "0" written first.
    table("LAYER", kLayerTable, 1 + layers_.size());
    record(out_, "LAYER", kLayerZero, kLayerTable, "AcDbLayerTableRecord", "0");
    out_.integer(62, 7);
    out_.text(6, "Continuous");
    for (const Layer& layer : layers_) {
        record(out_, "LAYER", layer.handle, kLayerTable, "AcDbLayerTableRecord", layer.name);
        out_.integer(62, layer.on ? 7 : -7); // a negative colour: the layer is off
        out_.text(6, "Continuous");
    }
    out_.text(0, "ENDTAB");

    table("STYLE", kStyleTable, 1 + faces_.size());
    // Present in every file, which is why face() never gives this name to a face.
    record(out_, "STYLE", kStyleStandard, kStyleTable, "AcDbTextStyleTableRecord", "Standard");
    out_.real(40, 0);
    out_.real(41, 1);
    out_.real(50, 0);
    out_.integer(71, 0);
    out_.real(42, 2.5);
    out_.text(3, "txt");
    out_.text(4, "");
    styles();
    out_.text(0, "ENDTAB");

    table("VIEW", kViewTable, 0);
    out_.text(0, "ENDTAB");
    table("UCS", kUcsTable, 0);
    out_.text(0, "ENDTAB");

    table("APPID", kAppidTable, 1);
    record(out_, "APPID", kAppidAcad, kAppidTable, "AcDbRegAppTableRecord", "ACAD");
    out_.text(0, "ENDTAB");

    // Written out by hand, since this table has a second subclass with its own groups after the
    // count, and its record has its handle under code 105 instead of 5.
    out_.text(0, "TABLE");
    out_.text(2, "DIMSTYLE");
    out_.handle(5, kDimstyleTable);
    out_.handle(330, 0);
    out_.text(100, "AcDbSymbolTable");
    out_.integer(70, 1);
    out_.text(100, "AcDbDimStyleTable");
    out_.integer(71, 1);
    out_.handle(340, kDimstyleStandard);
    out_.text(0, "DIMSTYLE");
    out_.handle(105, kDimstyleStandard);
    out_.handle(330, kDimstyleTable);
    out_.text(100, "AcDbSymbolTableRecord");
    out_.text(100, "AcDbDimStyleTableRecord");
    out_.text(2, "Standard");
    out_.integer(70, 0);
    out_.text(0, "ENDTAB");

    // The two records that blocks() refers to by handle; the model space's is also the owner named
    // in each layer's entity groups.
    table("BLOCK_RECORD", kBlockRecordTable, 2);
    record(out_, "BLOCK_RECORD", kModelSpaceRecord, kBlockRecordTable, "AcDbBlockTableRecord",
           "*Model_Space");
    record(out_, "BLOCK_RECORD", kPaperSpaceRecord, kBlockRecordTable, "AcDbBlockTableRecord",
           "*Paper_Space");
    out_.text(0, "ENDTAB");
    out_.text(0, "ENDSEC");
}

// Writes an empty BLOCK and ENDBLK pair for the model space and the paper space, each owned by its
// block record. The drawing's entities go to the ENTITIES section instead.
void Writer::blocks() {
    out_.text(0, "SECTION");
    out_.text(2, "BLOCKS");
    for (const auto& [record, begin, end, name] :
         {std::tuple<uint64_t, uint64_t, uint64_t, const char*>{kModelSpaceRecord, kModelSpaceBlock,
                                                                kModelSpaceEnd, "*Model_Space"},
          {kPaperSpaceRecord, kPaperSpaceBlock, kPaperSpaceEnd, "*Paper_Space"}}) {
        out_.text(0, "BLOCK");
        out_.handle(5, begin);
        out_.handle(330, record);
        out_.text(100, "AcDbEntity");
        out_.text(8, "0");
        out_.text(100, "AcDbBlockBegin");
        out_.text(2, name);
        out_.integer(70, 0);
        out_.point(10, 0, 0);
        out_.real(30, 0);
        out_.text(3, name);
        out_.text(1, "");
        out_.text(0, "ENDBLK");
        out_.handle(5, end);
        out_.handle(330, record);
        out_.text(100, "AcDbEntity");
        out_.text(8, "0");
        out_.text(100, "AcDbBlockEnd");
    }
    out_.text(0, "ENDSEC");
}

// The root dictionary, without an owner, has one entry: the name ACAD_GROUP (code 3) followed by
// the handle of the group dictionary (code 350), which is empty and names the root as its owner.
void Writer::objects() {
    out_.text(0, "SECTION");
    out_.text(2, "OBJECTS");
    out_.text(0, "DICTIONARY");
    out_.handle(5, kRootDictionary);
    out_.handle(330, 0);
    out_.text(100, "AcDbDictionary");
    out_.integer(281, 1);
    out_.text(3, "ACAD_GROUP");
    out_.handle(350, kGroupDictionary);
    out_.text(0, "DICTIONARY");
    out_.handle(5, kGroupDictionary);
    out_.handle(330, kRootDictionary);
    out_.text(100, "AcDbDictionary");
    out_.integer(281, 1);
    out_.text(0, "ENDSEC");
}

// Called between the passes, when the counts are complete, so a loss is told once although its
// object is walked twice.
void Writer::reportLosses() {
    if (options_.warning == nullptr) return;
    auto say = [&](const std::string& line) {
        // The text belongs to a string that ends with the call, so the pointer holds good only
        // while the callback runs.
        options_.warning(options_.warningData, line.c_str());
    };
    const Losses& l = losses_;
    if (l.pictures > 0)
        say("DXF: " + std::to_string(l.pictures) +
            " picture(s) left out: a DXF file keeps pictures in files beside it, and the export "
            "writes one stream");
    if (l.widePens > 0)
        say("DXF: " + std::to_string(l.widePens) +
            " pen(s) wider than 2.11 mm drawn at 2.11 mm, the widest DXF line weight");
    if (l.struckOut > 0)
        say("DXF: " + std::to_string(l.struckOut) + " struck-out text(s) written without the line");
    if (l.notNumbers > 0)
        say("DXF: " + std::to_string(l.notNumbers) +
            " object(s) left out: coordinates that are not finite numbers");
    for (const std::string& renamed : l.renamedLayers)
        say("DXF: layer " + renamed +
            ": DXF layer names are unique without case and cannot hold "
            "< > / \\ \" : ; ? * | = `");
}

drw_status Writer::run(std::string& error) {
    // Checked first, because the sides are divided by and scaled with further on.
    if (options_.width <= 0 || options_.height <= 0 || options_.width > kMaxSide ||
        options_.height > kMaxSide) {
        error = "a DXF size of " + std::to_string(options_.width) + " x " +
                std::to_string(options_.height) + " pixels";
        return DRW_ERR_ARGUMENT;
    }
    // The painter's view is found on a thread of its own while the first pass counts: the
    // view is not needed before the second pass.
    VecFit ink{};
    // Stays 0 unless the fit reports otherwise; anything but 1 makes fitView() fall back on the
    // extents.
    int32_t inkStatus = 0;
    // First pass: count.
    out_.setCounting(true);
    out_.restartHandles(kFirstEntity);
    int32_t walked = vec::fitBeside(vector_, options_.width, options_.height, true, ink, inkStatus,
                                    [&] { return vecEnumLayers(vector_, onLayer, this); });
    if (status_ == DRW_OK && walked != 1)
        fail(walked == -1 ? DRW_ERR_MEMORY : DRW_ERR_INTERNAL,
             "the vector kernel refuses the drawing (status " + std::to_string(walked) + ")");
    // A failure up to here leaves the output untouched, since out_ hands over no bytes while
    // counting.
    if (status_ != DRW_OK) {
        error = message_;
        return status_;
    }
    // Only after the walk, as the extents it may fall back on are complete only then.
    view_ = fitView(inkStatus == 1, ink, extents_, anyExtents_, options_.width, options_.height);
    for (Layer& layer : layers_) {
        // Layers and then faces take the handles after those of the first pass. If that pass took
        // ten, 0x40 to 0x49, two layers get 0x4A and 0x4B, one face 0x4C, and the seed is 0x4D.
        layer.handle = out_.take();
        // The model space that owns the entity, its class and its layer.
        DxfOut groups(
            [](void* text, const void* bytes, size_t size) {
                static_cast<std::string*>(text)->append(static_cast<const char*>(bytes), size);
                // 0 tells DxfOut that the bytes were accepted.
                return 0;
            },
            &layer.entityGroups);
        groups.handle(330, kModelSpaceRecord);
        groups.text(100, "AcDbEntity");
        groups.text(8, layer.name);
        groups.flush();
    }
    for (Face& face : faces_)
        face.handle = out_.take();
    handleSeed_ = out_.next();
    reportLosses();

    // Second pass: write.
    out_.setCounting(false);
    header();
    tables();
    blocks();
    out_.text(0, "SECTION");
    out_.text(2, "ENTITIES");
    // Starts again where the first pass did, so the entities get the same handles as then. The
    // second pass must not take more than the first, or they would run into those of the layers.
    out_.restartHandles(kFirstEntity);
    walked = vecEnumLayers(vector_, onLayer, this);
    if (status_ == DRW_OK && walked != 1)
        fail(walked == -1 ? DRW_ERR_MEMORY : DRW_ERR_INTERNAL,
             "cannot walk the layers (status " + std::to_string(walked) + ")");
    // The last progress call, with all objects done, can still cancel; the end of the file is then
    // not written.
    if (status_ == DRW_OK && progress()) {
        out_.text(0, "ENDSEC");
        objects();
        out_.text(0, "EOF");
    }
    // Hands over what is still in the buffer; without it the end of the file would be missing.
    if (status_ == DRW_OK && !out_.flush()) fail(DRW_ERR_IO, "cannot write the DXF file");
    if (status_ == DRW_OK && out_.failed()) fail(DRW_ERR_IO, "cannot write the DXF file");
    // Empty after a success, as only fail() sets the message.
    error = message_;
    return status_;
}

} // namespace dxf

drw_status writeDxf(VectorHandle* drawing, const DxfOptions& options, drw_write_fn write,
                    void* user, std::string& error) {
    error.clear();
    if (drawing == nullptr || write == nullptr) {
        error = "no drawing or no output";
        return DRW_ERR_ARGUMENT;
    }
    try {
        // Keeps a reference to the options, not a copy; they need to live only as long as this
        // call.
        dxf::Writer writer(drawing, options, write, user);
        return writer.run(error);
    } catch (const std::bad_alloc&) {
        // Reached when memory runs out outside the layer and object callbacks, as for the output
        // buffer made in the constructor.
        error = "out of memory for the DXF writer";
        return DRW_ERR_MEMORY;
    }
}

} // namespace drw
