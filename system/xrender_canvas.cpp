// A canvas held and drawn by the X server through RENDER, on a connection of its own.
#include "system/xrender_canvas.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <xcb/present.h>
#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcb_renderutil.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "system/shm_presenter.h"

namespace vetrina {
namespace {

// A reply of XCB, freed with free().
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> Take(T* reply) {
  return Reply<T>(reply, &std::free);
}

xcb_render_color_t ColourOf(std::uint32_t word) {
  auto channel = [&](int shift) {
    return static_cast<std::uint16_t>(((word >> shift) & 0xFF) * 257);
  };
  return {channel(16), channel(8), channel(0), 0xFFFF};
}

xcb_rectangle_t RectangleOf(const Rect& r) {
  return {static_cast<std::int16_t>(r.left), static_cast<std::int16_t>(r.top),
          static_cast<std::uint16_t>(r.Width()), static_cast<std::uint16_t>(r.Height())};
}

// One element of CompositeGlyphs a glyph: a glyph count, three bytes of padding, the pen's move
// from where the glyph before left it (its own corner: the glyphs have no advance), the id.
struct GlyphElement {
  std::uint8_t count = 1, pad[3] = {};
  std::int16_t dx, dy;
  std::uint32_t glyph;
};
static_assert(sizeof(GlyphElement) == 12);

// The fixed part of CompositeGlyphs32, which Glyphs sends itself with the extension's opcode found
// once: the generated call looks the extension up at every request, of which there are hundreds a
// frame (2.5 % of the program's time on the server path).
struct CompositeGlyphsRequest {
  std::uint8_t major = 0, minor = XCB_RENDER_COMPOSITE_GLYPHS_32;
  std::uint16_t length = 0;  // xcb_send_request writes it
  std::uint8_t op = XCB_RENDER_PICT_OP_OVER, pad[3] = {};
  std::uint32_t src = 0, dst = 0, mask_format = XCB_NONE, glyphset = 0;
  std::int16_t src_x = 0, src_y = 0;
};
static_assert(sizeof(CompositeGlyphsRequest) == 28);

// A depth-24 pixmap of width x height, with a picture on it in format.
struct PixmapPicture {
  xcb_pixmap_t pixmap;
  xcb_render_picture_t picture;
};
PixmapPicture NewPixmap(xcb_connection_t* c, xcb_window_t root, xcb_render_pictformat_t format,
                        std::int32_t width, std::int32_t height) {
  const PixmapPicture made{xcb_generate_id(c), xcb_generate_id(c)};
  xcb_create_pixmap(c, 24, made.pixmap, root, static_cast<std::uint16_t>(width),
                    static_cast<std::uint16_t>(height));
  xcb_render_create_picture(c, made.picture, made.pixmap, format, 0, nullptr);
  return made;
}

// The areas as rectangles within the pixmap, and their bounding box.
std::vector<xcb_rectangle_t> Rectangles(std::span<const Rect> areas, const Rect& bounds,
                                        Rect& box) {
  std::vector<xcb_rectangle_t> rectangles;
  box = Rect{};
  for (const Rect& area : areas) {
    const Rect r = area.Intersect(bounds);
    if (r.Empty()) continue;
    rectangles.push_back(RectangleOf(r));
    box = box.Union(r);
  }
  return rectangles;
}

}  // namespace

struct XRenderCanvas::Ids {
  xcb_window_t root = 0;
  xcb_render_pictformat_t rgb24 = 0, a8 = 0;
  xcb_pixmap_t pixmap = 0;
  xcb_render_picture_t picture = 0;
  xcb_gcontext_t gc = 0;
  xcb_render_glyphset_t glyphs = 0;
  std::uint8_t render_opcode = 0;  // the extension's major opcode
  // Solid fills of the colours glyphs were drawn in lately, by colour: the colour ramps change
  // colour at every glyph, 800 colours a frame, most of them seen in the last few seconds.
  // An open-addressed table of twice as many slots, a slot with picture 0 free: one look at memory
  // finds a colour most of the time.
  struct Solid {
    std::uint32_t word = 0;
    xcb_render_picture_t picture = 0;
    std::uint64_t used = 0;  // when it was last
  };
  std::vector<Solid> solids = std::vector<Solid>(2 * kMostSolids);
  std::size_t solid_count = 0;
  xcb_render_picture_t solid = 0;  // the one in use last, of solid_word
  std::uint32_t solid_word = 0;
  std::uint64_t solid_uses = 0;
  std::vector<GlyphElement> elements;  // of the request being made, kept for the next
  struct Uploads {                     // glyphs added and not sent yet (AddGlyph)
    std::vector<std::uint32_t> ids;
    std::vector<xcb_render_glyphinfo_t> infos;
    std::vector<std::uint8_t> rows;
  } uploads;
  // The window shown on (ShowOn), and how.
  xcb_window_t window = 0;
  xcb_render_picture_t window_picture = 0;        // made at the first stretched Show
  bool same_depth = false;                        // the window has the pixmap's depth: a plain copy
  xcb_special_event_t* present_events = nullptr;  // the Present extension's notices, or null
  std::uint32_t serial = 0;                       // of the last present
  bool presenting = false;                        // until its notice of completion came
  std::int32_t shown_width = 0, shown_height = 0, shown_view = 0;  // the canvas picture's transform
  // The staging canvas and its memory, attached as a segment of the server's.
  std::optional<bool> shares;  // whether the connection can share memory, once asked
  std::shared_ptr<SharedPixels> staged_memory;
  xcb_shm_seg_t segment = 0;
  Canvas staging;
  bool staged_unread = false;  // put from, and the server may not have read it yet
};

ServerImage::~ServerImage() {
  if (xcb_connection_has_error(connection_)) return;
  xcb_render_free_picture(connection_, picture_);
  xcb_free_pixmap(connection_, pixmap_);
}

std::unique_ptr<XRenderCanvas> XRenderCanvas::Open(const std::string& display, std::int32_t width,
                                                   std::int32_t height) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen_number);
  auto ids = std::make_unique<Ids>();
  // Owned from here on: the destructor disconnects.
  std::unique_ptr<XRenderCanvas> canvas(new XRenderCanvas(c, std::move(ids), width, height));
  if (xcb_connection_has_error(c)) return nullptr;
  const xcb_query_extension_reply_t* render = xcb_get_extension_data(c, &xcb_render_id);
  if (!render || !render->present) return nullptr;
  const xcb_render_query_pict_formats_reply_t* formats = xcb_render_util_query_formats(c);
  if (!formats) return nullptr;
  const xcb_render_pictforminfo_t* rgb24 =
      xcb_render_util_find_standard_format(formats, XCB_PICT_STANDARD_RGB_24);
  const xcb_render_pictforminfo_t* a8 =
      xcb_render_util_find_standard_format(formats, XCB_PICT_STANDARD_A_8);
  if (!rgb24 || !a8) return nullptr;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) return nullptr;
  Ids& d = *canvas->ids_;
  d.root = screens.data->root;
  d.render_opcode = render->major_opcode;
  d.rgb24 = rgb24->id;
  d.a8 = a8->id;
  const PixmapPicture made = NewPixmap(c, d.root, d.rgb24, width, height);
  d.pixmap = made.pixmap;
  d.picture = made.picture;
  d.gc = xcb_generate_id(c);
  xcb_create_gc(c, d.gc, d.pixmap, 0, nullptr);
  d.glyphs = xcb_generate_id(c);
  xcb_render_create_glyph_set(c, d.glyphs, d.a8);
  canvas->clip_ = Rect{0, 0, width, height};
  return canvas;
}

XRenderCanvas::XRenderCanvas(xcb_connection_t* c, std::unique_ptr<Ids> ids, std::int32_t w,
                             std::int32_t h)
    : connection_(c),
      ids_(std::move(ids)),
      solids_(reinterpret_cast<const std::byte*>(ids_->solids.data())),
      width_(w),
      height_(h),
      rows_(h) {
  static_assert(sizeof(Ids::Solid) == kSolidBytes);
}

XRenderCanvas::~XRenderCanvas() {
  if (ids_->present_events) xcb_unregister_for_special_event(connection_, ids_->present_events);
  if (!xcb_connection_has_error(connection_) && ids_->pixmap != 0) {
    if (ids_->window_picture != 0) xcb_render_free_picture(connection_, ids_->window_picture);
    if (ids_->segment != 0) xcb_shm_detach(connection_, ids_->segment);
    for (const Ids::Solid& solid : ids_->solids)
      if (solid.picture != 0) xcb_render_free_picture(connection_, solid.picture);
    xcb_render_free_glyph_set(connection_, ids_->glyphs);
    xcb_free_gc(connection_, ids_->gc);
    xcb_render_free_picture(connection_, ids_->picture);
    xcb_free_pixmap(connection_, ids_->pixmap);
    xcb_flush(connection_);
  }
  xcb_render_util_disconnect(connection_);  // frees the formats it keeps for the connection
  xcb_disconnect(connection_);
}

// Rows in requests of at most the server's largest request.
void XRenderCanvas::PutPixels(std::uint32_t drawable, std::uint32_t gc, const Canvas& canvas) {
  const std::size_t row_bytes = static_cast<std::size_t>(canvas.Width()) * 4;
  const std::size_t most = std::size_t{xcb_get_maximum_request_length(connection_)} * 4 - 64;
  const auto band = static_cast<std::int32_t>(std::max<std::size_t>(1, most / row_bytes));
  for (std::int32_t y = 0; y < canvas.Height(); y += band) {
    const std::int32_t rows = std::min(band, canvas.Height() - y);
    xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc,
                  static_cast<std::uint16_t>(canvas.Width()), static_cast<std::uint16_t>(rows), 0,
                  static_cast<std::int16_t>(y), 0, 24, static_cast<std::uint32_t>(row_bytes * rows),
                  reinterpret_cast<const std::uint8_t*>(canvas.Row(y)));
  }
}

std::unique_ptr<ServerImage> XRenderCanvas::Upload(const Canvas& canvas) {
  if (xcb_connection_has_error(connection_) || canvas.Width() <= 0 || canvas.Height() <= 0 ||
      canvas.Width() > 32767 || canvas.Height() > 32767)
    return nullptr;
  std::unique_ptr<ServerImage> image = NewImage(canvas.Width(), canvas.Height());
  const xcb_pixmap_t pixmap = image->pixmap_;
  // Through shared memory in bands of rows: the staging memory stays small.
  const std::size_t row_bytes = static_cast<std::size_t>(canvas.Width()) * 4;
  const auto band = static_cast<std::int32_t>(std::clamp<std::size_t>(
      kUploadBand / row_bytes, 1, static_cast<std::size_t>(canvas.Height())));
  if (Staging(canvas.Width(), band)) {
    for (std::int32_t y = 0; y < canvas.Height(); y += band) {
      const std::int32_t rows = std::min(band, canvas.Height() - y);
      Canvas* staged = Staging(canvas.Width(), rows);  // waits for the band before
      if (!staged) break;
      std::memcpy(staged->Data(), canvas.Row(y), row_bytes * static_cast<std::size_t>(rows));
      PutStagedOn(pixmap, staged->Bounds(), 0, y);
    }
  } else {
    PutPixels(pixmap, ids_->gc, canvas);
  }
  return image;
}

std::unique_ptr<ServerImage> XRenderCanvas::NewImage(std::int32_t width, std::int32_t height) {
  const auto [pixmap, picture] = NewPixmap(connection_, ids_->root, ids_->rgb24, width, height);
  return std::unique_ptr<ServerImage>(new ServerImage(connection_, pixmap, picture, width, height));
}

void XRenderCanvas::Clip(const Rect& clip) {
  if (clip == clip_) return;
  clip_ = clip;
  const xcb_rectangle_t r = RectangleOf(clip);
  xcb_render_set_picture_clip_rectangles(connection_, ids_->picture, 0, 0, 1, &r);
}

void XRenderCanvas::SetRows(std::int32_t rows) {
  rows = std::clamp(rows, height_, std::int32_t{32767});
  view_ = 0;
  if (rows == rows_ || xcb_connection_has_error(connection_)) return;
  Settle();  // the pixmap a present still reads goes once the server is done with it
  Ids& d = *ids_;
  xcb_render_free_picture(connection_, d.picture);
  xcb_free_pixmap(connection_, d.pixmap);
  rows_ = rows;
  const PixmapPicture made = NewPixmap(connection_, d.root, d.rgb24, width_, rows_);
  d.pixmap = made.pixmap;
  d.picture = made.picture;
  clip_ = Rect{0, 0, width_, rows_};
  d.shown_width = d.shown_height = 0;  // the new picture has no transform
}

void XRenderCanvas::SetView(std::int32_t top) { view_ = std::clamp(top, 0, rows_ - height_); }

void XRenderCanvas::CopyWithin(const Rect& from, std::int32_t x, std::int32_t y) {
  Settle();
  const Rect r = from.Intersect(Bounds());
  if (r.Empty() || xcb_connection_has_error(connection_)) return;
  xcb_copy_area(connection_, ids_->pixmap, ids_->pixmap, ids_->gc,
                static_cast<std::int16_t>(r.left), static_cast<std::int16_t>(r.top),
                static_cast<std::int16_t>(x + r.left - from.left),
                static_cast<std::int16_t>(y + r.top - from.top),
                static_cast<std::uint16_t>(r.Width()), static_cast<std::uint16_t>(r.Height()));
}

void XRenderCanvas::CopyAreas(const ServerImage& image, std::span<const Rect> areas,
                              std::int32_t fromX, std::int32_t fromY) {
  Settle();
  if (xcb_connection_has_error(connection_)) return;
  Rect box;
  const std::vector<xcb_rectangle_t> rectangles = Rectangles(areas, Bounds(), box);
  box = box.Intersect({-fromX, -fromY, image.width_ - fromX, image.height_ - fromY});
  if (rectangles.empty() || box.Empty()) return;
  xcb_render_set_picture_clip_rectangles(connection_, ids_->picture, 0, 0,
                                         static_cast<std::uint32_t>(rectangles.size()),
                                         rectangles.data());
  clip_ = Rect{};  // several rectangles: the next Clip sets its own
  xcb_render_composite(
      connection_, XCB_RENDER_PICT_OP_SRC, image.picture_, XCB_NONE, ids_->picture,
      static_cast<std::int16_t>(box.left + fromX), static_cast<std::int16_t>(box.top + fromY), 0, 0,
      static_cast<std::int16_t>(box.left), static_cast<std::int16_t>(box.top),
      static_cast<std::uint16_t>(box.Width()), static_cast<std::uint16_t>(box.Height()));
}

std::unique_ptr<ServerImage> XRenderCanvas::Snapshot(const Rect& area) {
  const Rect r = area.Intersect(Bounds());
  if (r.Empty() || xcb_connection_has_error(connection_)) return nullptr;
  Settle();
  std::unique_ptr<ServerImage> image = NewImage(r.Width(), r.Height());
  xcb_copy_area(connection_, ids_->pixmap, image->pixmap_, ids_->gc,
                static_cast<std::int16_t>(r.left), static_cast<std::int16_t>(r.top), 0, 0,
                static_cast<std::uint16_t>(r.Width()), static_cast<std::uint16_t>(r.Height()));
  return image;
}

void XRenderCanvas::Fill(std::span<const Rect> areas, std::uint32_t word) {
  Settle();
  if (xcb_connection_has_error(connection_)) return;
  Rect box;
  const std::vector<xcb_rectangle_t> rectangles = Rectangles(areas, Bounds(), box);
  if (rectangles.empty()) return;
  Clip(Bounds());
  xcb_render_fill_rectangles(connection_, XCB_RENDER_PICT_OP_SRC, ids_->picture, ColourOf(word),
                             static_cast<std::uint32_t>(rectangles.size()), rectangles.data());
}

void XRenderCanvas::Fill(const Rect& area, std::uint32_t word) {
  Settle();
  const Rect r = area.Intersect(Bounds());
  if (r.Empty() || xcb_connection_has_error(connection_)) return;
  Clip(r);
  const xcb_rectangle_t box = RectangleOf(r);
  xcb_render_fill_rectangles(connection_, XCB_RENDER_PICT_OP_SRC, ids_->picture, ColourOf(word), 1,
                             &box);
}

void XRenderCanvas::Copy(const ServerImage& image, const Rect& clip, const Rect& to,
                         std::int32_t fromX, std::int32_t fromY) {
  Settle();
  const Rect r = to.Intersect(clip).Intersect(Bounds());
  if (r.Empty() || xcb_connection_has_error(connection_)) return;
  Clip(r);
  xcb_render_composite(connection_, XCB_RENDER_PICT_OP_SRC, image.picture_, XCB_NONE, ids_->picture,
                       static_cast<std::int16_t>(fromX + r.left - to.left),
                       static_cast<std::int16_t>(fromY + r.top - to.top), 0, 0,
                       static_cast<std::int16_t>(r.left), static_cast<std::int16_t>(r.top),
                       static_cast<std::uint16_t>(r.Width()),
                       static_cast<std::uint16_t>(r.Height()));
}

// Rows padded to four bytes, as the server keeps A8 glyphs. Glyphs wait to go up together, in one
// request, until one is drawn or the request is full.
void XRenderCanvas::AddGlyph(std::uint32_t id, const std::uint8_t* coverage, std::int32_t width,
                             std::int32_t height) {
  if (xcb_connection_has_error(connection_) || width <= 0 || height <= 0) return;
  Ids::Uploads& up = ids_->uploads;
  const std::size_t stride = (static_cast<std::size_t>(width) + 3) & ~std::size_t{3};
  const std::size_t bytes = stride * static_cast<std::size_t>(height);
  if (!up.ids.empty() && up.rows.size() + bytes + 16 * up.ids.size() > kGlyphUpload) SendGlyphs();
  const std::size_t at = up.rows.size();
  up.rows.resize(at + bytes);
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* row = up.rows.data() + at + stride * static_cast<std::size_t>(y);
    std::memcpy(row, coverage + static_cast<std::size_t>(width) * y, width);
    std::memset(row + width, 0, stride - static_cast<std::size_t>(width));
  }
  up.ids.push_back(id);
  up.infos.push_back(
      {static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0, 0, 0, 0});
}

void XRenderCanvas::SendGlyphs() {
  Ids::Uploads& up = ids_->uploads;
  if (up.ids.empty()) return;
  if (!xcb_connection_has_error(connection_))
    xcb_render_add_glyphs(connection_, ids_->glyphs, static_cast<std::uint32_t>(up.ids.size()),
                          up.ids.data(), up.infos.data(),
                          static_cast<std::uint32_t>(up.rows.size()), up.rows.data());
  up.ids.clear();
  up.infos.clear();
  up.rows.clear();
}

void XRenderCanvas::FreeGlyphs(std::span<const std::uint32_t> ids) {
  if (ids.empty()) return;
  SendGlyphs();  // some may still be going up
  if (xcb_connection_has_error(connection_)) return;
  constexpr std::size_t kMostIds = 16000;  // a request within the core protocol's 256 KB
  for (std::size_t at = 0; at < ids.size(); at += kMostIds) {
    const std::size_t n = std::min(kMostIds, ids.size() - at);
    xcb_render_free_glyphs(connection_, ids_->glyphs, static_cast<std::uint32_t>(n),
                           ids.data() + at);
  }
}

namespace {

// The slot of word in the table, or the free slot where it goes.
template <class Slots>
auto& SolidSlot(Slots& solids, std::uint32_t word) {
  const std::size_t mask = solids.size() - 1;
  std::size_t i = XRenderCanvas::SolidHome(word);
  while (solids[i].picture != 0 && solids[i].word != word) i = (i + 1) & mask;
  return solids[i];
}

}  // namespace

void XRenderCanvas::UseSolid(std::uint32_t colour) {
  Ids& d = *ids_;
  if (d.solid != 0 && d.solid_word == colour) return;
  Ids::Solid* slot = &SolidSlot(d.solids, colour);
  if (slot->picture == 0) {
    if (d.solid_count == kMostSolids) {
      ForgetSolids();
      slot = &SolidSlot(d.solids, colour);
    }
    *slot = {colour, xcb_generate_id(connection_), 0};
    xcb_render_create_solid_fill(connection_, slot->picture, ColourOf(colour));
    ++d.solid_count;
  }
  slot->used = ++d.solid_uses;
  d.solid = slot->picture;
  d.solid_word = colour;
}

// The least recently used half goes, the rest put in a fresh table: one look over them all for
// every kMostSolids / 2 made.
void XRenderCanvas::ForgetSolids() {
  Ids& d = *ids_;
  std::vector<Ids::Solid> kept;
  kept.reserve(d.solid_count);
  for (const Ids::Solid& solid : d.solids)
    if (solid.picture != 0) kept.push_back(solid);
  const auto middle = kept.begin() + static_cast<std::ptrdiff_t>(kept.size() / 2);
  std::ranges::nth_element(kept, middle, std::ranges::greater{}, &Ids::Solid::used);
  for (auto it = middle; it != kept.end(); ++it) xcb_render_free_picture(connection_, it->picture);
  std::ranges::fill(d.solids, Ids::Solid{});
  for (auto it = kept.begin(); it != middle; ++it) SolidSlot(d.solids, it->word) = *it;
  d.solid_count = static_cast<std::size_t>(middle - kept.begin());
}

void XRenderCanvas::Glyph(std::uint32_t id, std::int32_t x, std::int32_t y, std::uint32_t colour,
                          const Rect& clip) {
  const PlacedGlyph one{id, x, y};
  Glyphs({&one, 1}, colour, clip);
}

void XRenderCanvas::Glyphs(std::span<const PlacedGlyph> glyphs, std::uint32_t colour,
                           const Rect& clip) {
  Settle();
  SendGlyphs();
  const Rect r = clip.Intersect(Bounds());
  if (glyphs.empty() || r.Empty() || xcb_connection_has_error(connection_)) return;
  Clip(r);
  UseSolid(colour);
  std::vector<GlyphElement>& elements = ids_->elements;
  elements.clear();
  // No mask format: each glyph is composed on its own, as BlendCoverage lays them one by one.
  CompositeGlyphsRequest request{.major = ids_->render_opcode,
                                 .src = ids_->solid,
                                 .dst = ids_->picture,
                                 .glyphset = ids_->glyphs};
  auto send = [&] {
    if (elements.empty()) return;
    // xcb_send_request writes the two iovecs before the request's own (the queued bytes).
    iovec parts[] = {{},
                     {},
                     {&request, sizeof request},
                     {elements.data(), elements.size() * sizeof(GlyphElement)}};
    const xcb_protocol_request_t protocol{
        .count = 2, .ext = nullptr, .opcode = request.major, .isvoid = 1};
    xcb_send_request(connection_, 0, parts + 2, &protocol);
    elements.clear();
  };
  auto fits = [](std::int64_t v) { return v >= INT16_MIN && v <= INT16_MAX; };
  std::int32_t pen_x = 0, pen_y = 0;
  for (const PlacedGlyph& g : glyphs) {
    if (!fits(std::int64_t{g.x} - pen_x) || !fits(std::int64_t{g.y} - pen_y)) {
      send();  // a new request starts the pen at (0, 0) again
      pen_x = pen_y = 0;
      if (!fits(g.x) || !fits(g.y)) continue;  // nowhere near the canvas
    }
    elements.push_back({.dx = static_cast<std::int16_t>(g.x - pen_x),
                        .dy = static_cast<std::int16_t>(g.y - pen_y),
                        .glyph = g.id});
    pen_x = g.x;
    pen_y = g.y;
  }
  send();
}

Canvas XRenderCanvas::ReadBack() {
  if (xcb_connection_has_error(connection_)) return Canvas();
  const auto reply = Take(xcb_get_image_reply(
      connection_,
      xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, ids_->pixmap, 0,
                    static_cast<std::int16_t>(view_), static_cast<std::uint16_t>(width_),
                    static_cast<std::uint16_t>(height_), ~0u),
      nullptr));
  const std::size_t words = static_cast<std::size_t>(width_) * height_;
  if (!reply || xcb_get_image_data_length(reply.get()) < static_cast<int>(words * 4))
    return Canvas();
  Canvas out(width_, height_);
  const std::uint8_t* data = xcb_get_image_data(reply.get());
  for (std::int32_t y = 0; y < height_; ++y) {
    std::memcpy(out.Row(y), data + static_cast<std::size_t>(y) * width_ * 4,
                static_cast<std::size_t>(width_) * 4);
    for (std::int32_t x = 0; x < width_; ++x) out.Row(y)[x] &= 0xFFFFFFu;
  }
  return out;
}

}  // namespace vetrina

namespace vetrina {

bool XRenderCanvas::ShowOn(std::uint32_t window, bool present) {
  if (xcb_connection_has_error(connection_)) return false;
  const auto geometry =
      Take(xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr));
  if (!geometry || geometry->root != ids_->root) return false;
  ids_->window = window;
  ids_->same_depth = geometry->depth == 24;
  if (!present || !ids_->same_depth) return true;
  const xcb_query_extension_reply_t* extension =
      xcb_get_extension_data(connection_, &xcb_present_id);
  if (!extension || !extension->present) return true;
  const auto version = Take(xcb_present_query_version_reply(
      connection_, xcb_present_query_version(connection_, 1, 0), nullptr));
  if (!version) return true;
  const std::uint32_t events = xcb_generate_id(connection_);
  ids_->present_events =
      xcb_register_for_special_xge(connection_, &xcb_present_id, events, nullptr);
  xcb_present_select_input(connection_, events, window, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
  return true;
}

bool XRenderCanvas::Presents() const { return ids_->present_events != nullptr; }

void XRenderCanvas::Show(std::int32_t width, std::int32_t height, bool wait) {
  if (ids_->window == 0 || xcb_connection_has_error(connection_)) return;
  DropErrors();
  const bool stretched = width > 0 && height > 0 && (width != width_ || height != height_);
  if (stretched || !ids_->same_depth) {
    ShowStretched(stretched ? width : width_, stretched ? height : height_);
  } else if (ids_->present_events && wait) {
    // A copy at the next refresh, from a pixmap the server is done with once it is complete.
    // The view is the part of the pixmap that the offset puts on the window.
    xcb_present_pixmap(connection_, ids_->window, ids_->pixmap, ++ids_->serial, XCB_NONE, XCB_NONE,
                       0, static_cast<std::int16_t>(-view_), XCB_NONE, XCB_NONE, XCB_NONE,
                       XCB_PRESENT_OPTION_COPY, 0, 0, 0, 0, nullptr);
    // The copy is made at the refresh: drawing on the canvas waits for it (Settle), showing
    // does not, so the presentation keeps its own pace.
    ids_->presenting = true;
    return void(xcb_flush(connection_));
  } else {
    xcb_copy_area(connection_, ids_->pixmap, ids_->window, ids_->gc, 0,
                  static_cast<std::int16_t>(view_), 0, 0, static_cast<std::uint16_t>(width_),
                  static_cast<std::uint16_t>(height_));
  }
  if (!wait) return void(xcb_flush(connection_));
  RoundTrip();
}

// RENDER's scaling with the nearest pixel, onto a picture of the window in its own format.
void XRenderCanvas::ShowStretched(std::int32_t width, std::int32_t height) {
  if (ids_->window_picture == 0) {
    const auto attributes = Take(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, ids_->window), nullptr));
    const xcb_render_query_pict_formats_reply_t* formats =
        xcb_render_util_query_formats(connection_);
    const xcb_render_pictvisual_t* visual =
        attributes && formats ? xcb_render_util_find_visual_format(formats, attributes->visual)
                              : nullptr;
    if (!visual) return;
    ids_->window_picture = xcb_generate_id(connection_);
    xcb_render_create_picture(connection_, ids_->window_picture, ids_->window, visual->format, 0,
                              nullptr);
  }
  Clip({0, view_, width_, view_ + height_});  // a source's clip cuts what it gives
  // A transform changes what the picture gives as a source, not how it is drawn on.
  if (width != ids_->shown_width || height != ids_->shown_height || view_ != ids_->shown_view) {
    ids_->shown_width = width;
    ids_->shown_height = height;
    ids_->shown_view = view_;
    // The transform maps the window's pixels to the canvas's, in 16.16 fixed point.
    auto ratio = [](std::int32_t from, std::int32_t to) {
      return static_cast<std::int32_t>((static_cast<std::int64_t>(from) << 16) / to);
    };
    const xcb_render_transform_t t{ratio(width_, width), 0, 0, 0,      ratio(height_, height),
                                   view_ * (1 << 16),    0, 0, 1 << 16};
    xcb_render_set_picture_transform(connection_, ids_->picture, t);
  }
  xcb_render_composite(connection_, XCB_RENDER_PICT_OP_SRC, ids_->picture, XCB_NONE,
                       ids_->window_picture, 0, 0, 0, 0, 0, 0, static_cast<std::uint16_t>(width),
                       static_cast<std::uint16_t>(height));
}

// The notice of the present with `serial`, or of a later one, within kLongestShow.
void XRenderCanvas::WaitForPresent(std::uint32_t serial) {
  xcb_flush(connection_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLongestShow);
  while (!xcb_connection_has_error(connection_)) {
    while (xcb_generic_event_t* event =
               xcb_poll_for_special_event(connection_, ids_->present_events)) {
      const auto* notice = reinterpret_cast<const xcb_present_complete_notify_event_t*>(event);
      const bool done = notice->event_type == XCB_PRESENT_COMPLETE_NOTIFY &&
                        static_cast<std::int32_t>(notice->serial - serial) >= 0;
      std::free(event);
      if (done) return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd socket{xcb_get_file_descriptor(connection_), POLLIN, 0};
    poll(&socket, 1, static_cast<int>(left.count()) + 1);
  }
}

void XRenderCanvas::Settle() {
  if (!ids_->presenting) return;
  ids_->presenting = false;
  WaitForPresent(ids_->serial);
}

// Errors and events of this connection nobody waits for (it asks for no events): dropped.
void XRenderCanvas::DropErrors() {
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
}

}  // namespace vetrina

namespace vetrina {
namespace {

// MIT-SHM 1.2 takes the memory as a file descriptor, which only a local socket carries.
bool SharesMemory(xcb_connection_t* c) {
  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
  if (!shm || !shm->present) return false;
  const auto version = Take(xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr));
  if (!version || version->major_version < 1 ||
      (version->major_version == 1 && version->minor_version < 2))
    return false;
  int domain = 0;
  socklen_t length = sizeof domain;
  return getsockopt(xcb_get_file_descriptor(c), SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 &&
         domain == AF_UNIX;
}

}  // namespace

void XRenderCanvas::RoundTrip() {
  std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

Canvas* XRenderCanvas::Staging(std::int32_t width, std::int32_t height) {
  if (xcb_connection_has_error(connection_) || width <= 0 || height <= 0) return nullptr;
  Ids& d = *ids_;
  if (!d.shares) d.shares = SharesMemory(connection_);
  if (!*d.shares) return nullptr;
  if (d.staged_unread) {
    RoundTrip();  // the server has read what was put once it answers
    d.staged_unread = false;
  }
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (!d.staged_memory || d.staged_memory->Words().size() < count) {
    ReleaseStaging();
    std::shared_ptr<SharedPixels> memory = SharedPixels::Make(width, height);
    const int copy = memory ? fcntl(memory->Fd(), F_DUPFD_CLOEXEC, 0) : -1;  // xcb closes it
    if (copy < 0) return nullptr;
    d.segment = xcb_generate_id(connection_);
    const auto error = Take(
        xcb_request_check(connection_, xcb_shm_attach_fd_checked(connection_, d.segment, copy, 1)));
    if (error) {
      d.segment = 0;
      d.shares = false;
      return nullptr;
    }
    d.staged_memory = std::move(memory);
  }
  d.staging = Canvas::Unset(width, height, CanvasAllocator{d.staged_memory});
  return &d.staging;
}

void XRenderCanvas::PutStaged(const Rect& from, std::int32_t x, std::int32_t y) {
  Settle();
  PutStagedOn(ids_->pixmap, from, x, y);
}

void XRenderCanvas::PutStagedOn(std::uint32_t drawable, const Rect& from, std::int32_t x,
                                std::int32_t y) {
  const Canvas& s = ids_->staging;
  const Rect r = from.Intersect(s.Bounds());
  if (r.Empty() || ids_->segment == 0 || xcb_connection_has_error(connection_)) return;
  xcb_shm_put_image(connection_, drawable, ids_->gc, static_cast<std::uint16_t>(s.Width()),
                    static_cast<std::uint16_t>(s.Height()), static_cast<std::uint16_t>(r.left),
                    static_cast<std::uint16_t>(r.top), static_cast<std::uint16_t>(r.Width()),
                    static_cast<std::uint16_t>(r.Height()), static_cast<std::int16_t>(x),
                    static_cast<std::int16_t>(y), 24, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, ids_->segment,
                    0);
  ids_->staged_unread = true;
}

void XRenderCanvas::ReleaseStaging() {
  Ids& d = *ids_;
  if (!d.staged_memory) return;
  if (d.staged_unread && !xcb_connection_has_error(connection_)) RoundTrip();
  d.staged_unread = false;
  d.staging = Canvas();
  if (d.segment != 0 && !xcb_connection_has_error(connection_))
    xcb_shm_detach(connection_, d.segment);
  d.segment = 0;
  d.staged_memory.reset();
}

}  // namespace vetrina
