// The sRGB ICC profile of the PDF's output intent when a form has colour:
// the bytes of the profile file the build was pointed at (REC2JOB_SRGB_ICC,
// Debian's icc-profiles-free sRGB.icc), built into the program.
#pragma once

#include <cstddef>

extern const unsigned char SRGB_ICC[];
extern const std::size_t SRGB_ICC_SIZE;
