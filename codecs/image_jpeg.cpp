// vetrina: JPEG decoding on libjpeg-turbo.
//
// libjpeg reports errors by calling error_exit, which must not return; ours longjmps back into the
// function that set the jump. The two functions that call into libjpeg (ReadHeader, ReadPixels)
// hold no C++ object with a destructor, so the jump skips nothing; the reader's state and the
// pixels live in the caller. Warnings that mean damaged data (a premature end of file, a bad code)
// fail the load as errors do, so a truncated file is refused rather than shown half grey.
#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs size_t and FILE first
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <string>

#include "codecs/image_decoder.h"

namespace vetrina {

namespace {

// libjpeg's own memory: a progressive file keeps every coefficient of the picture (8 bytes a
// pixel for CMYK without subsampling, 3 for YCbCr 4:2:0) until its last scan, beside the picture.
long JpegMemoryBudget(std::uint64_t w, std::uint64_t h) {
  return static_cast<long>(DecoderMemoryBudget(w * h * 4));
}

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void JumpOut(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

bool DamagedData(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL:
      return true;
    default:
      return false;
  }
}

void OnMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && DamagedData(cinfo->err->msg_code)) JumpOut(cinfo);
}

void Silent(j_common_ptr) {}

// libjpeg's text for the message that ended the load, as our problem.
std::string LastMessage(jpeg_decompress_struct& cinfo) {
  if (cinfo.err->msg_code == JERR_OUT_OF_MEMORY || cinfo.err->msg_code == JERR_NO_BACKING_STORE)
    return std::string(kNeedsMoreMemory);
  if (cinfo.err->msg_code == 0) return "damaged";
  char text[JMSG_LENGTH_MAX] = {};
  cinfo.err->format_message(reinterpret_cast<j_common_ptr>(&cinfo), text);
  return std::string("damaged (") + text + ")";
}

struct JpegReader {
  JpegReader() {
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JumpOut;
    errors.manager.emit_message = OnMessage;
    errors.manager.output_message = Silent;
    cinfo.err = &errors.manager;
  }
  ~JpegReader() { jpeg_destroy_decompress(&cinfo); }  // safe also when never created
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  jpeg_decompress_struct cinfo{};
  JpegErrors errors{};
  bool cmyk = false;
};

bool ReadHeader(JpegReader& r, const std::uint8_t* data, std::size_t size) {
  if (setjmp(r.errors.jump)) return false;
  jpeg_create_decompress(&r.cinfo);
  r.cinfo.mem->max_memory_to_use = static_cast<long>(DecoderMemoryBudget(kMaxImageBytes));
  jpeg_mem_src(&r.cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&r.cinfo, TRUE) != JPEG_HEADER_OK) return false;
  r.cinfo.mem->max_memory_to_use = JpegMemoryBudget(r.cinfo.image_width, r.cinfo.image_height);
  r.cmyk = r.cinfo.jpeg_color_space == JCS_CMYK || r.cinfo.jpeg_color_space == JCS_YCCK;
  r.cinfo.out_color_space = r.cmyk ? JCS_CMYK : JCS_EXT_BGRX;
  return true;
}

// Four bytes a pixel straight into the picture's words.
bool ReadPixels(JpegReader& r, Image& image) {
  if (setjmp(r.errors.jump)) return false;
  jpeg_start_decompress(&r.cinfo);
  if (r.cinfo.output_components != 4 ||
      r.cinfo.output_width != static_cast<JDIMENSION>(image.Width()) ||
      r.cinfo.output_height != static_cast<JDIMENSION>(image.Height()))
    return false;
  while (r.cinfo.output_scanline < r.cinfo.output_height) {
    JSAMPROW row =
        reinterpret_cast<JSAMPROW>(image.Row(static_cast<std::int32_t>(r.cinfo.output_scanline)));
    if (jpeg_read_scanlines(&r.cinfo, &row, 1) != 1) return false;
  }
  jpeg_finish_decompress(&r.cinfo);
  return true;
}

constexpr std::uint32_t Ink(std::uint32_t a, std::uint32_t b) { return (a * b + 127) / 255; }

// Bytes C, M, Y, K to a pixel word. Adobe's files store the inks inverted (255 = no ink).
void CmykToWords(Image& image, bool adobeInverted) {
  const std::uint32_t flip = adobeInverted ? 0 : 0xFF;
  for (std::uint32_t& w : image.Words()) {
    const std::uint32_t c = (w & 0xFF) ^ flip, m = ((w >> 8) & 0xFF) ^ flip,
                        y = ((w >> 16) & 0xFF) ^ flip, k = (w >> 24) ^ flip;
    w = (Ink(c, k) << 16) | (Ink(m, k) << 8) | Ink(y, k);
  }
}

}  // namespace

std::optional<Image> DecodeJpeg(std::span<const std::uint8_t> bytes, std::string* problem) {
  JpegReader reader;
  if (bytes.empty() || !ReadHeader(reader, bytes.data(), bytes.size())) {
    NoteProblem(problem, LastMessage(reader.cinfo));
    return {};
  }
  if (!ImageSizeAccepted(reader.cinfo.image_width, reader.cinfo.image_height)) {
    NoteProblem(problem, kTooLarge);
    return {};
  }
  // Every word is written before it is read, and a file that fails early touches few of them.
  Image image = Image::Unset(static_cast<std::int32_t>(reader.cinfo.image_width),
                             static_cast<std::int32_t>(reader.cinfo.image_height));
  if (!ReadPixels(reader, image)) {
    NoteProblem(problem, LastMessage(reader.cinfo));
    return {};
  }
  if (reader.cmyk) {
    CmykToWords(image, reader.cinfo.saw_Adobe_marker != 0);
  } else {
    for (std::uint32_t& w : image.Words()) w &= 0x00FFFFFF;
  }
  return image;
}

}  // namespace vetrina
