#include "publications/publication_removal_notifier.h"
