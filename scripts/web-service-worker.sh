#!/usr/bin/env bash
# Writes SITE_DIR/sw.js, the browser site's service worker, from its template
# (web/site/sw.js): the list of the site's files and a digest of them all, so
# that every build has a cache of its own and a changed file makes a new one.
#   web-service-worker.sh TEMPLATE SITE_DIR
set -euo pipefail
template=$1 site=$2
cd "$site"
files=$(find . -type f ! -name sw.js -printf '%P\n' | LC_ALL=C sort)
digest=$({ sha256sum "$template"; echo "$files" | xargs -d '\n' sha256sum; } | sha256sum | cut -c1-16)
list=$(echo "$files" | sed "s/.*/'&'/" | paste -sd, | sed 's/,/, /g')
sed -e "s|@SITE_DIGEST@|$digest|" -e "s|/\* @SITE_FILES@ \*/|$list|" "$template" > sw.js
echo "web-service-worker: $site/sw.js ($(echo "$files" | wc -l) files, digest $digest)"
