#!/usr/bin/env bash
# Runs a test program in a mount namespace of its own, so that the volumes it mounts (loop
# devices, tmpfs, a FUSE share that never answers) are seen by no other program on the machine:
# another client or test run listing volumes would otherwise count them, or hang on the share.
#   run-with-private-mounts.sh PROGRAM [ARGUMENTS...]
# Exits 77, which CTest reports as a skip, where it is not root or no namespace can be made.
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
  echo "SKIPPED: mounting volumes needs root"
  exit 77
fi
if ! unshare --mount --propagation private true 2>/dev/null; then
  echo "SKIPPED: no mount namespace can be made here"
  exit 77
fi
export ORVANE_PRIVATE_MOUNTS=1
exec unshare --mount --propagation private "$@"
