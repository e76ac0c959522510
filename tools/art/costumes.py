SKINS = []
