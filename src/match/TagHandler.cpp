#include "match/TagHandler.h"
