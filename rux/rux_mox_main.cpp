// _rux_mox: the full engine as one command-line program.
int main()
{
    return 1;
}
