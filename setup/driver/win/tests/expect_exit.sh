#!/bin/sh
# expect_exit.sh CODE COMMAND...: runs COMMAND and succeeds when it ends with CODE.
want=$1; shift
"$@"
rc=$?
echo "exit code $rc (expected $want)"
[ "$rc" -eq "$want" ]
