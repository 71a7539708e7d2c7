// svcwrap: runs a program of the system as a Windows service, or installs and uninstalls one.
int main()
{
    return 1;
}
