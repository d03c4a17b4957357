#include <base/Point.h>
