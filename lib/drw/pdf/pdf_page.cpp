// The page's content as it is made (see pdf_page.h): numbers in drawing units to a hundredth
// of a pixel, and the graphics state, set only where it changes.
#include <cmath>

#include "pdf_numbers.h"
#include "pdf_page.h"

namespace drw::pdf {

// Half the image in pixels, divided by the scale, reaches from the centre to each edge: 800 pixels
// at scale 2 around x = 100 give -100 to 300.
geo::Box View::visible() const {
    geo::Box box;
    box.add(centreX - width / 2 / scale, centreY - height / 2 / scale);
    box.add(centreX + width / 2 / scale, centreY + height / 2 / scale);
    return box;
}

Page::Page(const View& view) : view_(view), visible_(view.visible()) {
    // At scale 2 a hundredth of a pixel is 0.005 units, which takes 3 places; a larger scale takes
    // more.
    decimals_ = decimalsFor(1 / (100 * view.scale));
    pageDecimals_ = decimalsFor(view.points / 100);
}

void Page::open() {
    content_ += "q ";
    appendPrecise(content_, view_.k());
    content_ += " 0 0 ";
    appendPrecise(content_, view_.k());
    content_ += ' ';
    appendPrecise(content_, view_.e());
    content_ += ' ';
    appendPrecise(content_, view_.f());
    content_ += " cm 1 j\n";
    forget();
}

void Page::close() {
    content_ += "Q\n";
    forget();
}

// No setter's value can equal these marks, so the next use of each writes its operator. A dash key
// has at least two entries, so the single -1 matches none.
void Page::forget() {
    stroke_ = -1;
    fill_ = -1;
    width_ = -1;
    cap_ = -1;
    dash_.assign(1, -1);
}

void Page::number(double value) {
    appendFixed(content_, value, decimals_);
}

void Page::point(geo::Point p) {
    // Here the coordinates are already transformed by k, e and f, so they must be written where
    // the drawing's cm is not in force.
    if (pageSpace_) {
        appendFixed(content_, view_.k() * p.x + view_.e(), pageDecimals_);
        content_ += ' ';
        appendFixed(content_, view_.k() * p.y + view_.f(), pageDecimals_);
        content_ += ' ';
        return;
    }
    number(p.x);
    content_ += ' ';
    number(p.y);
    content_ += ' ';
}

void Page::color(uint32_t bgr, const char* op) {
    // Each channel to three places: n / 255 read back and scaled by 255 is n again.
    for (int shift = 0; shift <= 16; shift += 8) {
        appendFixed(content_, ((bgr >> shift) & 0xFFu) / 255.0, 3);
        content_ += ' ';
    }
    content_ += op;
}

void Page::strokeColor(uint32_t bgr) {
    // Without the top byte, colours differing only there count as one.
    bgr &= 0xFFFFFFu;
    if (stroke_ == bgr) return;
    stroke_ = bgr;
    color(bgr, "RG\n");
}

void Page::fillColor(uint32_t bgr) {
    bgr &= 0xFFFFFFu;
    if (fill_ == bgr) return;
    // From a hatch back to a plain colour: the colour space is the device's again.
    fill_ = bgr;
    color(bgr, "rg\n");
}

void Page::fillHatch(int32_t name, uint32_t bgr) {
    bgr &= 0xFFFFFFu;
    // Bit 62 keeps hatch keys apart from plain colours, which stay below 1 << 24, so one field
    // tracks both kinds of fill.
    const int64_t key = int64_t{1} << 62 | static_cast<int64_t>(name) << 24 | bgr;
    if (fill_ == key) return;
    // True for a plain colour and for the unset -1; from one hatch to another the colour space
    // still holds.
    if (fill_ < (int64_t{1} << 62)) content_ += "/Hatch cs ";
    fill_ = key;
    color(bgr, "");
    content_ += "/H" + std::to_string(name) + " scn\n";
}

void Page::lineWidth(double width) {
    if (width_ == width) return;
    width_ = width;
    appendPrecise(content_, width);
    content_ += " w\n";
}

void Page::cap(geo::Cap cap) {
    const int which = cap == geo::Cap::Butt ? 0 : 1;
    if (cap_ == which) return;
    cap_ = which;
    content_ += which == 0 ? "0 J\n" : "1 J\n";
}

void Page::dash(const geo::Pen& pen, double along) {
    std::vector<double> key;
    key.reserve(static_cast<size_t>(pen.dashCount) + 2);
    // The key is the count, the dash lengths, then the phase, lengths and phase in drawing units.
    key.push_back(pen.dashCount);
    for (int i = 0; i < pen.dashCount; ++i)
        key.push_back(pen.dashes[i] / view_.scale);
    double phase = 0;
    if (pen.dashCount > 0 && pen.period > 0) {
        // With period 10, phase 3 and 12 pixels along, the pattern starts at 5.
        phase = std::fmod(pen.phase + along, pen.period);
        if (!std::isfinite(phase)) phase = 0;
    }
    key.push_back(phase / view_.scale);
    if (key == dash_) return;
    dash_ = key;
    content_ += '[';
    for (int i = 0; i < pen.dashCount; ++i) {
        if (i > 0) content_ += ' ';
        appendPrecise(content_, key[static_cast<size_t>(i) + 1]);
    }
    content_ += "] ";
    appendPrecise(content_, key.back());
    content_ += " d\n";
}

// One object number per hatch style, reserved through `sink` on first use, so `sink` must be set
// before.
int32_t Page::hatchName(uint32_t hatch) {
    for (const Hatch& h : hatches)
        if (h.hatch == hatch) return h.object;
    const int32_t object = sink->reserve();
    hatches.push_back({hatch, object});
    return object;
}

} // namespace drw::pdf
