// The memory the open catalogs hold: what closing them gives back. The
// shutting-down notice and the about box's "Used by" figure count this, not
// the process's heap, most of which the toolkit and the windows take for
// themselves whether a catalog is open or not.
#pragma once

#include <cstddef>

class TTreeNodes;

// Every node of the tree with its text and its record, the texts the
// records own, and every loaded file list. Counted by walking the tree: a
// few milliseconds for a catalog of a million files.
size_t CatalogMemoryBytes(const TTreeNodes& tree);
