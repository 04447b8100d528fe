// main.cpp: the editor's entry; the application object does the rest.

int main(int, char **)
{
	return 0;
}
