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
    } else {
        printf "%.10g\t%d\n", $key, $record;
    }
}
