#!/usr/bin/perl
# SPDX-License-Identifier: MIT
# Rewrites a message catalog made by gencat in little-endian byte order (or in
# big-endian order with --big), in place. gencat writes the machine's own
# order; the library reads either, and the installed default message file is
# the same file on every architecture, as a package that several
# architectures install side by side (Multi-Arch: same) must have it. A
# catalog is a header of three words (magic, table size, table depth), the
# table of (set, number, offset) triples in the writer's order, the same table
# in the other order, then the texts.
# Usage: catalog-byte-order.pl [--big] CATALOG
use strict;
use warnings;

my $big = @ARGV && $ARGV[0] eq '--big' ? shift @ARGV : 0;
my $file = shift @ARGV or die "usage: catalog-byte-order.pl [--big] CATALOG\n";
open(my $in, '<:raw', $file) or die "$file: $!\n";
my $bytes = do { local $/; <$in> };
close $in;
my $magic = 0x960408de;
length($bytes) >= 12 or die "$file: no catalog\n";
my $order;
if (unpack('V', $bytes) == $magic) {
    $order = 'V';
} elsif (unpack('N', $bytes) == $magic) {
    $order = 'N';
} else {
    die "$file: no catalog\n";
}
my $want = $big ? 'N' : 'V';
exit 0 if $order eq $want;
my (undef, $size, $depth) = unpack("${order}3", $bytes);
my $copy = 12 * $size * $depth;
length($bytes) >= 12 + 2 * $copy or die "$file: a catalog cut short\n";
my $out = pack("${want}3", $magic, $size, $depth) . substr($bytes, 12 + $copy, $copy) .
    substr($bytes, 12, $copy) . substr($bytes, 12 + 2 * $copy);
open(my $fh, '>:raw', "$file.tmp") or die "$file.tmp: $!\n";
print $fh $out or die "$file.tmp: $!\n";
close $fh or die "$file.tmp: $!\n";
rename("$file.tmp", $file) or die "$file: $!\n";
