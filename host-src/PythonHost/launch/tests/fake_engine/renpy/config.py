searchpath = []
