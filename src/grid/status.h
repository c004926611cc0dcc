#pragma once
// Status codes and format codes shared by every part of the system. The numeric
// values are those of the public C header, which host programs compare against.
#include <cstdint>

#include "terrastab/terrastab.h"

using GridStatus = int16_t;

constexpr int MAX_FIELDS = 20;

// Surfer's blanking value: the double nearest to 1.70141e38 (bits 47DFFFFDBD19D02C).
constexpr double SURFER_BLANK = 1.70141e38;
