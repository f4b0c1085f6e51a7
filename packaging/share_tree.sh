#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# A working tree shared with a group, as a team's project directory is
# shared: everything in it the group's and group-writable, every directory
# set-group-ID (what is made in it stays the group's).  Its users work in
# it with umask 002.  Needs root, or the owner of the whole tree.
#
#   sh packaging/share_tree.sh TREE GROUP
set -eu
tree=${1:?usage: share_tree.sh TREE GROUP}
group=${2:?usage: share_tree.sh TREE GROUP}
chgrp -R "$group" "$tree"
chmod -R g+w "$tree"
find "$tree" -type d -exec chmod g+s {} +
