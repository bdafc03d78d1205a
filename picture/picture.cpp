#include "picture/picture.h"

namespace vetrina {

PixelBuffer LoadPicture(Scene&, const std::string&) { return {}; }
PixelBuffer PreparePicture(Scene&) { return {}; }
void DrawBackground(Scene&, Handle, const PixelBuffer&, std::int32_t) {}

}  // namespace vetrina
