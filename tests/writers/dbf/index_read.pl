#!/usr/bin/perl
# Lists the keys of one index tag with XBase::Index, the second outside reader of the index
# files: "<key>\t<record>" per line in the reader's order; texts as hex bytes without trailing
# blanks, numbers as %.10g.
# Usage: index_read.pl FILE TYPE [TAG]   (TYPE: C, N or D)
use strict;
use warnings;
use XBase::Index;

my ($file, $type, $tag) = @ARGV;
my %options = (type => $type);
$options{tag} = $tag if defined $tag && $tag ne '';
my $index = XBase::Index->new($file, %options) or die XBase::Index->errstr;
$index->prepare_select;
while (my ($key, $record) = $index->fetch) {
    if ($type eq 'C') {
        $key =~ s/ +$//;
        printf "%s\t%d\n", unpack('H*', $key), $record;
    } elsif ($type eq 'D' && $key =~ /^(\d{4})(\d\d)(\d\d)$/) {
        # Date keys stored as "yyyymmdd" text, as day numbers like the walker's.
        printf "%.10g\t%d\n", ($1 + 0 ? day_number($1, $2, $3) : 0), $record;
    } else {
        printf "%.10g\t%d\n", $key, $record;
    }
}

# The day number of a date (1 January 4713 BC counted from 0, as the tables store it).
sub day_number {
    my ($y, $m, $d) = @_;
    my $a = int((14 - $m) / 12);
    my $yy = $y + 4800 - $a;
    my $mm = $m + 12 * $a - 3;
    return $d + int((153 * $mm + 2) / 5) + 365 * $yy + int($yy / 4) - int($yy / 100)
           + int($yy / 400) - 32045;
}
