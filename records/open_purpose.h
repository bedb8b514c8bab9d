// What a book is opened for: the window and most commands move about in it, and need its key
// set; an export or a copy reads it once from first to last, and a kind that can scans its view
// itself, so that the key set is read only when the scan falls back to a walk.
#pragma once

enum class OpenPurpose { Browse, Scan };
