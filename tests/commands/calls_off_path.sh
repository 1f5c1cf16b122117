#!/usr/bin/env bash
# Refused: wineserver is off the PATH on Debian unless the wine package is
# installed too, which no script installs.
wineserver -k 2>/dev/null || true
