// vetrina: the graphic window facility.
//
// Every drawing of the presentation goes through one GraphicWindow. It holds targets, each named
// by a 32-bit handle: the window's canvas and memory bitmaps. At most one target is current and
// every drawing operation acts on it. With no current target, or a handle that names none, an
// operation does nothing and returns empty values ("" , 0, an empty PixelBuffer); nothing throws.
//
// Coordinates: drawing positions are measured from the drawing origin, which the clip margins move
// (ClipMargins(1, 1, 2, 2) puts drawing point (0, 0) on canvas pixel (1, 1)); drawing is cut to
// the canvas less the margins. ReadPixels and WritePixels work on the whole canvas and ignore both.
// Colours passed here are drawing colours: red in byte 0, green in byte 1, blue in byte 2.
//
// Threads: everything is called from the main thread, except the InputSink side, which the
// display back-end's thread fills. Taking a key or a click is an atomic exchange: each one reaches
// exactly one taker. The key slot keeps only the last key.
//
// Fonts: NewFont gives a handle (equal requests share one); handles 1 to 3 are built in and never
// released; SelectFont(0) selects handle 1. Character height in pixels = points x dpi / 72,
// rounded, dpi being the display's (DisplayBackend::Dpi) from the window's opening on, 96 before.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "gfx/pixel_buffer.h"
#include "gfx/text.h"
#include "system/canvas.h"
#include "system/display_backend.h"

namespace vetrina {

class ServerDraw;

using Handle = std::uint32_t;

// Colour values with a meaning of their own.
inline constexpr std::int32_t kBackgroundColour = -1;  // Clear: the target's background colour
inline constexpr std::int32_t kTransparent = -2;       // TextColours: no text background
inline constexpr std::uint32_t kPlainCopy = 0xCC0020;  // mix of Copy and Stretch
inline constexpr std::int32_t kHalftone = 4;           // mode of Stretch
// The desktop's colours: window text and button face (drawing colour layout).
inline constexpr std::int32_t kDefaultTextColour = 0x000000;
inline constexpr std::int32_t kDefaultBackgroundColour = 0xF0F0F0;

struct TextExtent {
  double width = 0, height = 0;
};

struct RealSize {
  double width = 0, height = 0;
};

class GraphicWindow final : private InputSink {
 public:
  // A facility without a back-end behaves as headless with an 800 x 600 desktop.
  explicit GraphicWindow(std::unique_ptr<DisplayBackend> backend = nullptr);
  ~GraphicWindow() override;
  GraphicWindow(const GraphicWindow&) = delete;
  GraphicWindow& operator=(const GraphicWindow&) = delete;

  // --- desktop and window
  DesktopSize Desktop();
  // The window handle once the window exists, 0 when it cannot be made. The window becomes
  // current, with immediate refresh, if no target is current.
  Handle OpenWindow(const std::string& caption, std::int32_t x, std::int32_t y, std::int32_t width,
                    std::int32_t height);
  // Makes handle current; a handle naming no target leaves none current.
  // Memory bitmaps are always deferred.
  void Attach(Handle target, bool deferred);
  Handle Current() const { return current_; }
  // The whole current window canvas is on screen when this returns; a bitmap shows nothing.
  void Redraw();
  void ClipMargins(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom);
  void Clear(std::int32_t colour, std::int32_t style = 0);

  // --- memory bitmaps
  // A handle (not made current); 0 when the size is not positive or cannot be allocated.
  Handle NewBitmap(std::int32_t width, std::int32_t height);
  // The same with its pixels unset, for a caller that draws every one before reading any (a
  // stretch over the whole bitmap): the fresh memory is not cleared first.
  Handle NewUnsetBitmap(std::int32_t width, std::int32_t height);
  // A memory bitmap whose pixels are `canvas`, taken as it is (not made current); 0 for an empty
  // or too large canvas.
  Handle AdoptBitmap(Canvas canvas);
  // Destroys the current target if it is a memory bitmap; none is current afterwards.
  void ReleaseBitmap();

  // --- sizes and surfaces
  DesktopSize CanvasSize();
  RealSize ClientSize();
  // The current target's whole canvas, for the image decoder to draw into; nullptr if none.
  // Good until the next drawing call on that target: a Clear is kept pending and written when
  // the pixels are next used, over whatever was drawn here since, so ask again after one.
  Canvas* DrawingSurface();

  // --- copies (corners inclusive, drawing coordinates on the current target, plain pixel
  // coordinates on the source)
  void Copy(Handle source, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
            std::int32_t x, std::int32_t y, std::uint32_t mix = kPlainCopy);
  void Stretch(Handle source, std::int32_t sx1, std::int32_t sy1, std::int32_t sx2,
               std::int32_t sy2, std::int32_t dx1, std::int32_t dy1, std::int32_t dx2,
               std::int32_t dy2, std::uint32_t mix = kPlainCopy, std::int32_t mode = kHalftone);

  // --- pixels
  PixelBuffer ReadPixels();
  void ReadPixels(PixelBuffer& into);  // the same, into `into`, reusing its memory
  void WritePixels(const PixelBuffer& pixels);

  // --- fonts and text
  Handle NewFont(const FontRequest& request);
  void SelectFont(Handle font);
  void ReleaseFont(Handle font);
  // The bytes the fonts' rendered glyphs may hold (FontBook::SetGlyphBytes).
  void SetGlyphBytes(std::size_t bytes) { fonts_.SetGlyphBytes(bytes); }
  // Where the fonts made from now on keep their turned glyphs between runs
  // (FontBook::UseGlyphFile).
  bool UseGlyphFile(const std::string& path) { return fonts_.UseGlyphFile(path); }
  TextExtent TextSize(std::string_view text);
  void Position(double x, double y);
  void TextColours(std::int32_t text, std::int32_t background = kTransparent);
  void Print(std::string_view text);
  // Print, character by character, character i of text (UTF-8, as FontBook reads it) in text
  // colour colours[i] with no background, as TextColours(colours[i], kTransparent) and a Print of
  // that character would; the text colours stay as the last character's. Characters beyond the
  // colours are not drawn. Returns the bytes of text drawn.
  std::size_t PrintEach(std::string_view text, std::span<const std::int32_t> colours);

  // --- input and time
  std::string TakeKey();
  Click TakeClick(Handle window);
  void Sleep(std::int32_t milliseconds);

  // --- for the program around the presentation (command line, tests)
  InputSink& Input() { return *this; }
  // True once the window was closed or the process was told to end.
  bool CloseRequested() const { return close_requested_.load(); }
  // Called with the window canvas at every Redraw of the window, after it is shown.
  void OnRedraw(std::function<void(const Canvas&)> observer) { on_redraw_ = std::move(observer); }

 private:
  struct Target;

  void PostKey(std::string key) override;
  void PostClick(std::int32_t count, std::int32_t canvasX, std::int32_t canvasY) override;
  void PostClose() override;

  Target* Find(Handle h);
  // The current target is looked up once when it changes, not in every drawing call.
  Target* CurrentTarget() { return current_target_; }
  void MakeCurrent(Handle h, Target* t) {
    current_ = h;
    current_target_ = t;
  }
  // The current target, about to be drawn on, changed or released: the window's recorded drawing,
  // which may read any other target, is carried out first when it is another.
  Target* Drawable();
  // The same, about to be drawn on: a bitmap's version moves on.
  Target* Writable();
  TextSink TextOn(Target& t);
  void ShowIfImmediate(Target& t);
  // Shows the window, stretched to the window's size where the window has another.
  void ShowWindow(Target& t);
  void PresentWindow(const Canvas& canvas);

  std::unique_ptr<DisplayBackend> backend_;
  std::unique_ptr<ServerDraw> server_draw_;  // where the X server composes the window
  std::map<Handle, std::unique_ptr<Target>> targets_;
  Handle current_ = 0;
  Target* current_target_ = nullptr;  // targets_[current_], or nullptr
  Handle next_handle_ = 1;
  std::uint64_t versions_ = 0;  // the last version given
  Handle window_ = 0;
  Target* window_target_ = nullptr;  // targets_[window_], or nullptr
  FontBook fonts_;
  std::function<void(const Canvas&)> on_redraw_;
  Canvas stretched_;  // the window canvas at the window's size, while that differs

  // Filled by the back-end's thread.
  std::mutex input_mutex_;
  std::string key_slot_;
  Click click_record_;
  Point window_origin_;  // the window's drawing origin, for PostClick
  std::atomic<bool> close_requested_{false};
};

// The process's facility: the one the presentation and the exported picture function use.
GraphicWindow& ProcessGraphicWindow();
// Replaces the process's facility by a new one on the given back-end (start-up does this once).
GraphicWindow& ResetProcessGraphicWindow(std::unique_ptr<DisplayBackend> backend);

}  // namespace vetrina
