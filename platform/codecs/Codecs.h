#pragma once

// Lustrava's own picture codecs, for the formats that Qt's image I/O does not read here.
#include "platform/codecs/DecodedPicture.h"
#include "platform/codecs/Jpeg2000.h"
#include "platform/codecs/Psd.h"
