// What opening does when the name holds no book yet: a command that only reads (an export, a
// sync's dry run) refuses it, and so changes nothing; the window and a store make a new one.
#pragma once

enum class MissingBook { Made, Refused };
