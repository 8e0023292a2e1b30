// Text on a PDF page. Not drawn yet: every run is left out and no font is written.
#include "pdf_text.h"

namespace drw::pdf {

struct PageText::State {};

PageText::PageText() : state_(std::make_unique<State>()) {}

PageText::~PageText() = default;

bool PageText::show(const geo::TextRun& run, double scale, const geo::Box& visible,
                    std::string& content) {
    (void)run;
    (void)scale;
    (void)visible;
    (void)content;
    return true;
}

bool PageText::writeFonts(ObjectSink& sink, std::string& resources) {
    (void)sink;
    resources.clear();
    return true;
}

} // namespace drw::pdf
