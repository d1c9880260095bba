// A transfer that uses Qt.
#include "remote/Remote.h"
#include <QString>
