#!/usr/bin/env bash
# Stands in for a suite whose tools were not found when the build was configured. Where the
# project's install script has run (CI) that is a failure; ORVANE_ALLOW_MISSING_TOOLS=1 makes
# it a skip on a machine that does without them.
echo "needs $1 (tools/install-deps.sh installs it)" >&2
if [ "${ORVANE_ALLOW_MISSING_TOOLS:-0}" = 1 ]; then
  exit 77
fi
echo "set ORVANE_ALLOW_MISSING_TOOLS=1 to skip this suite instead" >&2
exit 1
