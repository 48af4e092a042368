// Keeps the game library non-empty while the game directories fill up.
namespace hl {
int game_library_anchor = 0;
}
