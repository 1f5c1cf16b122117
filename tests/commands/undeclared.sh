#!/usr/bin/env bash
# Refused: no listed package gives this command.
result="$(python3 -c 'print(1)')"
echo "$result"
