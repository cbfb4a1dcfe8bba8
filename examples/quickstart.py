"""Quick start: a tour of kestrune_embedded."""
import kestrune_embedded

print("kestrune_embedded loaded:", kestrune_embedded.__doc__)
