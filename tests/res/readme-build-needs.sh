#!/usr/bin/env bash
# The README's list of what the build needs names exactly the packages install-deps.sh
# installs, so a reader who installs by hand gets a machine the scripts would accept.
set -euo pipefail
top=$1
listed=$(sed -n '/^## What the build needs/,/^## /p' "$top/README.md" | grep '^|' |
    grep -oE '`[a-z0-9][a-z0-9.+-]*`' | tr -d '`' | sort -u)
installed=$(sed -n '/^packages=(/,/^)/p' "$top/scripts/install-deps.sh" | sed '1d;$d' |
    tr -s ' \t' '\n' | grep -v '^$' | sort -u)
if [ "$listed" != "$installed" ]; then
    echo "README's build needs and scripts/install-deps.sh differ (< README, > script):"
    diff <(echo "$listed") <(echo "$installed") || true
    exit 1
fi
echo "README lists the $(wc -l <<<"$installed") packages install-deps.sh installs."
