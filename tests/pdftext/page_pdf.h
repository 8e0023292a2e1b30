// A one-page PDF around the page's text: an ObjectSink that keeps the objects in memory and a
// page whose content maps drawing units (y up) onto points, one unit a point, the drawing's
// origin at the page's top left corner (as the painter shows a drawing without fit mode).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pdf_text.h"

namespace pdftext {

class PagePdf final : public drw::pdf::ObjectSink {
  public:
    PagePdf(int32_t width, int32_t height);
    int32_t reserve() override;
    bool object(int32_t number, std::string_view body) override;
    bool stream(int32_t number, std::string_view entries, std::string_view data,
                bool deflate) override;

    // The whole file: the page drawing `content` with the fonts the text wrote.
    std::string finish(const std::string& content, drw::pdf::PageText& text);
    // The bytes of the objects written after the page (the fonts).
    size_t fontBytes() const { return fontBytes_; }

  private:
    int32_t width_, height_;
    std::vector<std::string> objects_; // object n at n - 1
    size_t fontBytes_ = 0;
};

} // namespace pdftext
