#pragma once

// CenterForm lives with the start-up's shared operations.
#include "core/CenterForm.h"
