#include "C.h"
#include "../A.h"
#include <vector>
#include "not/here.h"
