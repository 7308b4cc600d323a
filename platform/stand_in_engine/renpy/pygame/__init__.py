"""The engine's pygame layer; its compiled submodules come from the selected native-module set."""
