#pragma once

// Our extension of the platform image: functions that take the image first.
#include "AverageColor.h"
#include "CanvasScaling.h"
#include "FitAndCover.h"
#include "ImageAccess.h"
#include "ImageFilters.h"
#include "RepresentationsBySize.h"
#include "Rotation.h"
