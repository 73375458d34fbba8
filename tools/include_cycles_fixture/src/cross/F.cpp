#include "other/H.h"
