#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include "geometry.h"

namespace drw::pdf {

// Where objects go that are written after the page: new object numbers, and whole objects.
class ObjectSink {
  public:
    virtual ~ObjectSink() = default;
    // A new object number (never 0).
    virtual int32_t reserve() = 0;
    // Writes "<number> 0 obj\n<body>\nendobj\n".
    virtual bool object(int32_t number, std::string_view body) = 0;
    // Writes "<number> 0 obj\n<< <entries> /Length n [/Filter /FlateDecode]
    // >>\nstream\n<data>\nendstream\nendobj\n", the data deflated when `deflate`.
    virtual bool stream(int32_t number, std::string_view entries, std::string_view data,
                        bool deflate) = 0;
};

// Text on a PDF page, drawn as the painter draws it (its faces, its layout: unhinted,
// kerned, aligned by the reference font's ascent and descent), glyphs as Type 3 fonts of their
// outlines with ToUnicode maps; underline and strike-out filled as the geometry places them.
class PageText {
  public:
    PageText();
    ~PageText();
    PageText(const PageText&) = delete;
    PageText& operator=(const PageText&) = delete;
    // Appends the operators that draw the run to `content`, inside q ... Q. The content's
    // user space is DRAWING UNITS, y up (the writer's cm maps them onto the page). `scale` is
    // device pixels per drawing unit; `visible` the page's box in drawing units (a run whose
    // ink cannot touch it is left out, as the painter culls). Draws nothing for what the
    // painter does not draw (under geo::kMinTextPixels, a face cairo cannot make, ...).
    // False only when out of memory.
    bool show(const geo::TextRun& run, double scale, const geo::Box& visible, std::string& content);
    // After the page's content: writes every font used; `resources` receives the entries of
    // the page's /Font dictionary, e.g. "/F0 12 0 R /F1 13 0 R" (empty when no text drew).
    bool writeFonts(ObjectSink& sink, std::string& resources);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace drw::pdf
