// The grey ICC profile of the PDF's output intent: the bytes of the profile
// file the build was pointed at (REC2JOB_GRAY_ICC, Debian's
// icc-profiles-free Gray.icc), built into the program.
#pragma once

#include <cstddef>

extern const unsigned char GRAY_ICC[];
extern const std::size_t GRAY_ICC_SIZE;
