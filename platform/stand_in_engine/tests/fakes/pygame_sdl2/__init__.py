"""A scripted pygame layer: events come from `event.queue`, time from a counter."""
