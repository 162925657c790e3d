#pragma once

namespace win {
// The creation flags of a daemon: created suspended (it joins the daemon job before it runs an
// instruction), and below normal priority for a planet run; a mining daemon keeps normal priority.
unsigned long daemonCreationFlags(bool belowNormal);
} // namespace win
