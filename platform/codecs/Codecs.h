#pragma once

// Lustrava's own picture readers and the codecs Qt's image I/O lacks here.
#include "platform/codecs/Bmp.h"
#include "platform/codecs/DecodedPicture.h"
#include "platform/codecs/Jpeg2000.h"
#include "platform/codecs/Png.h"
#include "platform/codecs/Psd.h"
#include "platform/codecs/ReadBudget.h"
#include "platform/codecs/Tiff.h"
#include "platform/codecs/WebP.h"
