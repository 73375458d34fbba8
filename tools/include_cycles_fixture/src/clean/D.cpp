#include "D.h"
