// vetrina: a canvas that the X server holds and draws on with the RENDER extension.
//
// XRenderCanvas is a pixmap of depth 24 on the server, of a fixed size, with a RENDER picture on
// it. What it draws equals the software painters to the bit: Fill writes one pixel word, Copy
// copies a rectangle from a ServerImage (a canvas uploaded once into a pixmap of its own), and
// Glyph composes a solid colour through an 8-bit coverage image (uploaded once into the canvas's
// A8 glyph set under the id the caller gives) with OVER, which is BlendCoverage's rule. Every
// drawing is cut to a clip rectangle. ReadBack fetches the pixels (for tests and checks).
//
// Pixel words are the canvas's: 0x00RRGGBB, which is the X server's depth-24 layout on a
// little-endian machine. Uploads are split into requests the server accepts.
//
// The pixmap may hold more rows than the canvas shows (SetRows): the canvas is then the view of
// Height() rows from row View() on, which Show puts on the window, ReadBack reads and a present
// takes in place, by an offset. Drawing is in the pixmap's rows. A background that rolls is held
// whole in such a pixmap, and rolling it is moving the view: no pixel is copied for it.
//
// ShowOn puts the canvas on a window from then on: Show copies it there whole (stretched when the
// window has another size) and returns once the server has done it. Where the server has the
// Present extension (and the window the canvas's depth) the copy goes through it, which makes it
// at the screen's next refresh, tear-free: Show returns at once, and the next drawing on the
// canvas first waits for the notice of completion, at most kLongestShow, past which it goes on.
// Elsewhere it is one server-side copy and a round trip.
// Errors that drawing on the window brings (another client destroyed it) are read and dropped: the
// window's owner learns of its end from its own connection.
//
// Errors: Open gives nullptr when the display cannot be reached or lacks RENDER or a needed
// format. Once open, requests are sent without waiting; a connection that breaks makes later
// calls do nothing (the caller learns of it from its own event loop) and ReadBack empty.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "system/canvas.h"

struct xcb_connection_t;

namespace vetrina {

class XRenderCanvas;

// A canvas's pixels in a pixmap of the server, for XRenderCanvas::Copy. Freed with the canvas's
// connection still open (destroy it before its XRenderCanvas).
class ServerImage {
 public:
  ~ServerImage();
  ServerImage(const ServerImage&) = delete;
  ServerImage& operator=(const ServerImage&) = delete;
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }

 private:
  friend class XRenderCanvas;
  ServerImage(xcb_connection_t* c, std::uint32_t pixmap, std::uint32_t picture, std::int32_t w,
              std::int32_t h)
      : connection_(c), pixmap_(pixmap), picture_(picture), width_(w), height_(h) {}
  xcb_connection_t* connection_;
  std::uint32_t pixmap_, picture_;
  std::int32_t width_, height_;
};

class XRenderCanvas {
 public:
  // A width x height canvas on the display named `display` ("" for $DISPLAY), with a connection
  // of its own.
  static std::unique_ptr<XRenderCanvas> Open(const std::string& display, std::int32_t width,
                                             std::int32_t height);
  ~XRenderCanvas();
  XRenderCanvas(const XRenderCanvas&) = delete;
  XRenderCanvas& operator=(const XRenderCanvas&) = delete;

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  std::int32_t Rows() const { return rows_; }
  std::int32_t View() const { return view_; }
  Rect Bounds() const { return {0, 0, width_, rows_}; }  // the pixmap's
  // A pixmap of `rows` rows (Height() to 32767), its pixels undefined, the view at row 0.
  void SetRows(std::int32_t rows);
  // The canvas from then on: rows top to top + Height() (within Rows()).
  void SetView(std::int32_t top);
  // The pixmap's rectangle `from` to (x, y) in it; the two may overlap.
  void CopyWithin(const Rect& from, std::int32_t x, std::int32_t y);
  // The areas get the image's pixels: pixel (x, y) the image's (x + fromX, y + fromY), where
  // there is one. One request for them all.
  void CopyAreas(const ServerImage& image, std::span<const Rect> areas, std::int32_t fromX,
                 std::int32_t fromY);
  // The pixmap's area in a pixmap of its own, for Copy.
  std::unique_ptr<ServerImage> Snapshot(const Rect& area);

  std::unique_ptr<ServerImage> Upload(const Canvas& canvas);
  void Fill(const Rect& area, std::uint32_t word);
  void Fill(std::span<const Rect> areas, std::uint32_t word);  // in one request
  // The part of `to` (within clip) gets the image's pixels from (fromX, fromY) on.
  void Copy(const ServerImage& image, const Rect& clip, const Rect& to, std::int32_t fromX,
            std::int32_t fromY);
  // Adds coverage (width x height bytes, rows top to bottom) to the glyph set as glyph id; it goes
  // to the server with others, before the next drawing of glyphs.
  void AddGlyph(std::uint32_t id, const std::uint8_t* coverage, std::int32_t width,
                std::int32_t height);
  // Frees these glyphs of the set (their ids may be used again).
  void FreeGlyphs(std::span<const std::uint32_t> ids);
  // Glyph id with its top-left corner at (x, y) in colour (a pixel word), cut to clip.
  void Glyph(std::uint32_t id, std::int32_t x, std::int32_t y, std::uint32_t colour,
             const Rect& clip);
  struct PlacedGlyph {
    std::uint32_t id;
    std::int32_t x, y;
  };
  // The same for each glyph in turn, in one request: each composed over what those before it
  // drew, as one Glyph after another would.
  void Glyphs(std::span<const PlacedGlyph> glyphs, std::uint32_t colour, const Rect& clip);
  // Starts fetching what Glyphs looks up for colour, which is to come soon: the solids of a
  // thousand colours a frame are too many for the processor's nearer caches.
  void Prefetch(std::uint32_t colour) const {
    __builtin_prefetch(solids_ + SolidHome(colour) * kSolidBytes);
  }
  // Where the look for a colour's solid starts in their table: the top bits of a Fibonacci
  // product, so that neighbouring colours of a ramp land far apart.
  static std::size_t SolidHome(std::uint32_t word) {
    constexpr int kBits = std::countr_zero(2 * kMostSolids);
    return static_cast<std::size_t>((word * 0x9E3779B97F4A7C15u) >> (64 - kBits));
  }
  // The view's pixels as they are on the server once every request before it is done.
  Canvas ReadBack();

  // A width x height canvas in memory that the server reads in place (MIT-SHM 1.2), to be written
  // and then put with PutStaged; null where the connection cannot share memory (a remote display,
  // an older MIT-SHM). One at a time: a later call first waits until the server has read what was
  // put from the last. ReleaseStaging gives the memory back.
  Canvas* Staging(std::int32_t width, std::int32_t height);
  // The part `from` of the staging canvas onto this canvas at (x, y).
  void PutStaged(const Rect& from, std::int32_t x, std::int32_t y);
  void ReleaseStaging();

  static constexpr int kLongestShow = 100;  // milliseconds
  // Solid colours kept on the server for glyphs (a power of two): the built-in show's colour ramps
  // come back to some 30 000 colours, which a bound of 4096 made again 260 times a frame.
  static constexpr std::size_t kMostSolids = 32768;
  static constexpr std::size_t kUploadBand = 1 << 20;  // bytes an upload puts through at a time
  static constexpr std::size_t kGlyphUpload = 60000;   // bytes of glyphs going up in one request
  // The window to show the canvas on, with the Present extension where the server has it and
  // `present` allows it. False when the window cannot be drawn on (gone, or another screen).
  bool ShowOn(std::uint32_t window, bool present);
  // Whether Show goes through the Present extension.
  bool Presents() const;
  // The canvas on the window, stretched to width x height (the window's size now; 0 x 0: the
  // canvas's); with `wait`, returns once it is there or, through Present, once it was asked for.
  // Without, it is a plain copy, not waited for (a window's first picture: a present would hold
  // the first frame's drawing to a refresh).
  void Show(std::int32_t width, std::int32_t height, bool wait = true);

 private:
  struct Ids;
  XRenderCanvas(xcb_connection_t* c, std::unique_ptr<Ids> ids, std::int32_t w, std::int32_t h);
  std::unique_ptr<ServerImage> NewImage(std::int32_t width, std::int32_t height);
  void Clip(const Rect& clip);
  void PutPixels(std::uint32_t drawable, std::uint32_t gc, const Canvas& canvas);
  void ShowStretched(std::int32_t width, std::int32_t height);
  void WaitForPresent(std::uint32_t serial);
  void DropErrors();
  void UseSolid(std::uint32_t colour);
  void SendGlyphs();
  void ForgetSolids();
  void Settle();
  void PutStagedOn(std::uint32_t drawable, const Rect& from, std::int32_t x, std::int32_t y);
  void RoundTrip();

  static constexpr std::size_t kSolidBytes = 16;  // a slot of the table
  xcb_connection_t* connection_;
  std::unique_ptr<Ids> ids_;
  const std::byte* solids_;  // the table's slots, for Prefetch
  std::int32_t width_, height_;
  std::int32_t rows_, view_ = 0;
  Rect clip_{};  // the picture's clip now, or empty when it is several rectangles
};

}  // namespace vetrina
