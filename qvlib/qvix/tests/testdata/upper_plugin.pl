# A document preprocessor plug-in for tests: upper-cases each document and prefixes its
# extension; a document "skip" gets status 0, "empty" status 1 with an empty result, "die"
# ends the program without answering.
use strict;
binmode STDIN;
binmode STDOUT;
$| = 1;
sub rd { my ($n) = @_; my $b = ''; while (length($b) < $n) { my $r = read(STDIN, $b, $n - length($b), length($b)); return undef unless $r; } return $b; }
sub text { my $l = rd(4); return undef unless defined $l; my $n = unpack('l<', $l); return $n ? rd($n) : ''; }
print pack('l<', 1);
while (defined(my $c = rd(4))) {
    my $cmd = unpack('l<', $c);
    last if $cmd == 0;
    next if $cmd != 1;
    my $ext = text();
    my $doc = text();
    exit 0 if $doc eq 'die';
    if ($doc eq 'skip') { print pack('l<', 0); next; }
    my $out = $doc eq 'empty' ? '' : "$ext:" . uc($doc);
    print pack('l<', 7), pack('l<', length($out)), $out;
}
