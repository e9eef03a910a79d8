// The input passes may not use the program's start: the layering check must refuse this.
#pragma once
#include "run/torva.hpp"
