// drevlund_resources.h: the editor's resource tables (numbers in resource.h).
#pragma once

#include "library/resources.h"

// The editor's tables; installed at start-up so lookups by number find them.
const resource_tables *drevlund_resource_tables(void);
void drevlund_resources_install(void);
